// The Qt painter surface: the front end's pages replayed with QPainter on a PDF file or PNG pages.
#include "frame/printing/qt_printer.h"

#include "frame/core/errors.h"

#include <QBuffer>
#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QImageWriter>
#include <QPaintEngine>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <map>

// The device behind the painter: begins the document on the painter, turns pages, completes or discards it.
class QtPrinter::Target {
public:
    virtual ~Target() = default;
    virtual void begin(QPainter& painter) = 0;
    virtual void newPage(QPainter& painter) = 0;
    virtual void end(QPainter& painter) = 0;
    virtual void discard(QPainter& painter) = 0;
    virtual double dpi() const = 0;
};

namespace {

// 200 device units a millimetre: coordinates rounded to whole units (2.5 um) print as short integers.
constexpr int kPdfDpi = 5080;

class PdfTarget final : public QtPrinter::Target {
public:
    // A file of our own, made at the first drawing and removed by discard().
    PdfTarget(const QString& path, const QPageSize& size)
        : ownFile_(std::make_unique<QFile>(path)), device_(ownFile_.get()), name_(path), size_(size) {}
    // A device opened by the caller, who also keeps or discards what it holds. A device other than a file
    // reports a failed write by closing itself with the reason in its errorString().
    PdfTarget(QIODevice& device, const QString& name, const QPageSize& size)
        : device_(&device), name_(name), size_(size) {}
    void begin(QPainter& painter) override {
        if (ownFile_ && !ownFile_->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw RuntimeError::printer(QStringLiteral("%1: %2").arg(name_, ownFile_->errorString()));
        if (!device_->isWritable())
            throw RuntimeError::printer(QStringLiteral("%1: not open for writing").arg(name_));
        writer_ = std::make_unique<QPdfWriter>(device_);
        writer_->setResolution(kPdfDpi);
        writer_->setPageSize(size_);
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
        writer_->setCreator(QStringLiteral("labelsheets"));
        if (!painter.begin(writer_.get()))
            throw RuntimeError::printer(QStringLiteral("%1: cannot start the PDF document").arg(name_));
    }
    void newPage(QPainter&) override {
        const bool started = writer_->newPage();
        check(); // the system's reason first: a full disk fails the page
        if (!started)
            throw RuntimeError::printer(QStringLiteral("%1: cannot start a new page").arg(name_));
    }
    void end(QPainter& painter) override {
        const bool ended = painter.end();
        if (ownFile_)
            ownFile_->close();
        check();
        if (!ended)
            throw RuntimeError::printer(QStringLiteral("%1: cannot complete the PDF document").arg(name_));
    }
    void discard(QPainter& painter) override {
        if (painter.isActive())
            painter.end();
        if (ownFile_) {
            ownFile_->close();
            ownFile_->remove();
        }
    }
    double dpi() const override { return kPdfDpi; }

private:
    // A file keeps its error; another device that failed a write is closed with its reason.
    void check() {
        auto* file = qobject_cast<QFileDevice*>(device_);
        if (file && file->error() != QFileDevice::NoError)
            throw RuntimeError::printer(QStringLiteral("%1: %2").arg(name_, file->errorString()));
        if (!file && !device_->isOpen())
            throw RuntimeError::printer(QStringLiteral("%1: %2").arg(name_, device_->errorString()));
    }
    std::unique_ptr<QFile> ownFile_;
    QIODevice* device_;
    QString name_;
    QPageSize size_;
    std::unique_ptr<QPdfWriter> writer_;
};

// The page's own size at `dpi`, rounded once (A4 at 600 dpi: 4961 x 7016), as doubles: no int overflows.
QSizeF pngPagePixels(const QPageSize& pageSize, int dpi) {
    const QSizeF mm = pageSize.size(QPageSize::Millimeter);
    return QSizeF(std::round(mm.width() / 25.4 * dpi), std::round(mm.height() / 25.4 * dpi));
}

class PngTarget final : public QtPrinter::Target {
public:
    PngTarget(QtPrinter::PngSink sink, std::function<void()> discardPages, const QPageSize& size, int dpi)
        : sink_(std::move(sink)), discardPages_(std::move(discardPages)), size_(size), dpi_(dpi) {}
    void begin(QPainter& painter) override {
        // Refused before the pixels become an int: a huge page would not fit one.
        if (const auto refusal = pngPageRefusal(size_, dpi_))
            throw RuntimeError::printer(*refusal);
        const QSizeF pixels = pngPagePixels(size_, dpi_);
        const QSize px(int(pixels.width()), int(pixels.height()));
        if (px.isEmpty())
            throw RuntimeError::printer(QStringLiteral("no page of that size at %1 dpi").arg(dpi_));
        image_ = QImage(px, QImage::Format_Grayscale8);
        if (image_.isNull())
            throw RuntimeError::printer(QStringLiteral("not enough memory for a page at %1 dpi").arg(dpi_));
        const int dpm = qRound(dpi_ / 0.0254);
        image_.setDotsPerMeterX(dpm);
        image_.setDotsPerMeterY(dpm);
        startPage(painter);
    }
    void newPage(QPainter& painter) override {
        painter.end();
        save();
        startPage(painter);
    }
    void end(QPainter& painter) override {
        painter.end();
        save();
    }
    void discard(QPainter& painter) override {
        if (painter.isActive())
            painter.end();
        if (discardPages_)
            discardPages_();
    }
    double dpi() const override { return dpi_; }

private:
    void startPage(QPainter& painter) {
        image_.fill(Qt::white);
        if (!painter.begin(&image_))
            throw RuntimeError::printer(QStringLiteral("cannot paint a page image"));
    }
    // Encoded in memory: the sink writes the bytes and knows whether every one of them arrived (Qt's PNG
    // writer neither reports a failing flush nor frees its state after a failed write).
    void save() {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image_))
            throw RuntimeError::printer(QStringLiteral("page %1: cannot encode the PNG image: %2")
                                            .arg(page_ + 1)
                                            .arg(writer.errorString()));
        buffer.close();
        sink_(++page_, png);
    }
    QtPrinter::PngSink sink_;
    std::function<void()> discardPages_;
    QPageSize size_;
    int dpi_;
    QImage image_;
    int page_ = 0;
};

// Replays each page on the target's painter: black boxes batched, text as glyph runs of the front end's
// faces at the device's size.
class PainterBackEnd final : public SurfaceBackEnd, private DisplayList::Sink {
public:
    explicit PainterBackEnd(std::unique_ptr<QtPrinter::Target> target) : target_(std::move(target)) {}

    PageGeometry begin() override {
        target_->begin(painter_);
        // The painter's device is the whole page.
        const QPaintDevice* device = painter_.device();
        const double pxPerMm = target_->dpi() / 25.4;
        geometry_.widthMm = float(device->width() / pxPerMm);
        geometry_.heightMm = float(device->height() / pxPerMm);
        geometry_.unitsPerMm = pxPerMm;
        ink_.reset(geometry_.widthMm, geometry_.heightMm);
        preparePainter();
        return geometry_;
    }
    // Text is laid out as in labelsheet's PDF, so every output places glyphs alike.
    int layoutDpi() const override { return kPdfDpi; }
    bool addFace(int face, const QRawFont& raw, const QString&) override {
        faces_.resize(size_t(face) + 1);
        faces_[size_t(face)] = raw;
        return raw.isValid();
    }
    float useGlyph(int, uint16_t, QStringView) override { return 0; }
    QString faceRefused(const QString& family, bool) const override {
        return QStringLiteral("cannot print text in %1: no font found for it").arg(family);
    }
    void page(std::unique_ptr<DisplayList> page) override {
        if (pagesDrawn_++ > 0) {
            target_->newPage(painter_);
            preparePainter();
        }
        page->replay(geometry_, ink_, *this);
    }
    void finish() override { target_->end(painter_); }
    void discard() override { target_->discard(painter_); }

private:
    void preparePainter() {
        // Boxes are filled without an outline; text takes the pen.
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setBrush(Qt::black);
        painter_.setPen(Qt::black);
        painter_.resetTransform();
    }

    void blackBoxes(std::vector<DeviceBox>& boxes) override {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(Qt::black);
        if (painter_.paintEngine() && painter_.paintEngine()->type() == QPaintEngine::Pdf) {
            // The bars of a label row share their top and height: drawn as (x, 0, w, 1) under one
            // translate-and-scale per (top, height), a PDF box is "x 0 w 1 re", a third shorter to write and
            // to compress. Black on black, the order of the boxes does not matter.
            std::stable_sort(boxes.begin(), boxes.end(), [](const DeviceBox& a, const DeviceBox& b) {
                return std::pair(a.y, a.h) < std::pair(b.y, b.h);
            });
            for (size_t first = 0; first < boxes.size();) {
                const int32_t y = boxes[first].y, h = boxes[first].h;
                size_t end = first;
                while (end < boxes.size() && boxes[end].y == y && boxes[end].h == h)
                    ++end;
                rects_.clear();
                // A box flattened to no height by the rounding keeps its own form: a matrix must not be
                // singular.
                for (size_t k = first; k < end; ++k)
                    rects_.push_back(h > 0 ? QRectF(boxes[k].x, 0, boxes[k].w, 1)
                                           : QRectF(boxes[k].x, boxes[k].y, boxes[k].w, boxes[k].h));
                painter_.setTransform(h > 0 ? QTransform(1, 0, 0, h, 0, y) : QTransform());
                painter_.drawRects(rects_.data(), int(rects_.size()));
                first = end;
            }
            painter_.resetTransform();
        } else {
            rects_.clear();
            for (const DeviceBox& b : boxes)
                rects_.push_back(QRectF(b.x, b.y, b.w, b.h));
            painter_.drawRects(rects_.data(), int(rects_.size()));
        }
        painter_.setPen(Qt::black);
    }

    void paintedBox(const DeviceBox& b, int32_t colour) override {
        // Colours are &HBBGGRR values.
        const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(c);
        const QRectF d(b.x, b.y, b.w, b.h);
        painter_.drawRects(&d, 1);
        painter_.setBrush(Qt::black);
        painter_.setPen(Qt::black);
    }

    // Consecutive texts of one face and size go as one glyph run: each drawn on its own costs a graphics
    // state and a text object in a PDF.
    void texts(std::span<const DisplayList::Text> texts) override {
        for (size_t first = 0; first < texts.size();) {
            const int face = texts[first].face;
            const double size = texts[first].sizeUnits;
            glyphs_.clear();
            positions_.clear();
            size_t end = first;
            for (; end < texts.size() && texts[end].face == face && texts[end].sizeUnits == size; ++end) {
                const DisplayList::Text& t = texts[end];
                for (size_t k = 0; k < t.glyphs.size(); ++k) {
                    glyphs_.append(t.glyphs[k]);
                    positions_.append(QPointF(t.x + t.offsets[k], t.y));
                }
            }
            if (!glyphs_.isEmpty()) {
                QGlyphRun run;
                run.setRawFont(sized(face, size));
                run.setGlyphIndexes(glyphs_);
                run.setPositions(positions_);
                painter_.drawGlyphRun(QPointF(0, 0), run);
            }
            first = end;
        }
    }

    // The face at `size` device units an em.
    const QRawFont& sized(int face, double size) {
        QRawFont& raw = sizedFaces_[{face, size}];
        if (!raw.isValid()) {
            raw = faces_[size_t(face)];
            raw.setPixelSize(size);
        }
        return raw;
    }

    std::unique_ptr<QtPrinter::Target> target_;
    QPainter painter_;
    PageGeometry geometry_;
    InkIndex ink_;
    int pagesDrawn_ = 0;
    std::vector<QRawFont> faces_;
    std::map<std::pair<int, double>, QRawFont> sizedFaces_;
    std::vector<QRectF> rects_;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

} // namespace

std::optional<QString> pngPageRefusal(const QPageSize& pageSize, int dpi) {
    const QSizeF pixels = pngPagePixels(pageSize, dpi);
    const double width = pixels.width(), height = pixels.height();
    if (width * height <= double(kMaxPngPagePixels))
        return std::nullopt;
    return QStringLiteral("a PNG page of %1 x %2 pixels is over the limit of %3 million pixels")
        .arg(width, 0, 'f', 0)
        .arg(height, 0, 'f', 0)
        .arg(kMaxPngPagePixels / 1'000'000);
}

QtPrinter::QtPrinter(std::unique_ptr<Target> target)
    : PageSurface(std::make_unique<PainterBackEnd>(std::move(target))) {}

std::unique_ptr<QtPrinter> QtPrinter::pdfFile(const QString& path, const QPageSize& pageSize) {
    return std::unique_ptr<QtPrinter>(new QtPrinter(std::make_unique<PdfTarget>(path, pageSize)));
}

std::unique_ptr<QtPrinter> QtPrinter::pdfDevice(QIODevice& device, const QString& name,
                                                const QPageSize& pageSize) {
    return std::unique_ptr<QtPrinter>(new QtPrinter(std::make_unique<PdfTarget>(device, name, pageSize)));
}

std::unique_ptr<QtPrinter> QtPrinter::pngPages(std::function<QString(int)> pagePath,
                                               const QPageSize& pageSize, int dpi) {
    auto written = std::make_shared<QStringList>();
    auto sink = [pagePath = std::move(pagePath), written](int page, const QByteArray& png) {
        const QString path = pagePath(page);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw RuntimeError::printer(QStringLiteral("%1: %2").arg(path, file.errorString()));
        *written << path;
        if (file.write(png) != png.size() || !file.flush())
            throw RuntimeError::printer(QStringLiteral("%1: %2").arg(path, file.errorString()));
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw RuntimeError::printer(QStringLiteral("%1: %2").arg(path, file.errorString()));
    };
    auto discard = [written] {
        for (const QString& path : *written)
            QFile::remove(path);
        written->clear();
    };
    return pngSink(std::move(sink), std::move(discard), pageSize, dpi);
}

std::unique_ptr<QtPrinter> QtPrinter::pngSink(PngSink sink, std::function<void()> discardPages,
                                              const QPageSize& pageSize, int dpi) {
    return std::unique_ptr<QtPrinter>(
        new QtPrinter(std::make_unique<PngTarget>(std::move(sink), std::move(discardPages), pageSize, dpi)));
}
