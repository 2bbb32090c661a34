// The Qt printer surface: QPainter in millimetres on a confirmed QPrinter, a PDF file or PNG pages.
#include "frame/printing/qt_printer.h"
#include "frame/printing/text_reach.h"

#include "frame/core/errors.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QImageWriter>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

// The device behind the painter: begins the document on the painter, turns pages, completes or discards it.
class QtPrinter::Target {
public:
    virtual ~Target() = default;
    virtual void begin(QPainter& painter) = 0;
    virtual void newPage(QPainter& painter) = 0;
    virtual void end(QPainter& painter) = 0;
    virtual void discard(QPainter& painter) = 0;
    virtual double dpiX() const = 0;
    virtual double dpiY() const = 0;
};

namespace {

// A queue or Qt's own PDF output ("Print to file"), as confirmed in the printer dialog. On a queue the
// painter's origin is the top-left corner of the printer's printable area; in a file it is the page's
// corner, the full page as labelsheet's PDF has it (Qt would otherwise keep its default margins there).
class PrinterTarget final : public QtPrinter::Target {
public:
    explicit PrinterTarget(QPrinter& printer) : printer_(printer) {}
    void begin(QPainter& painter) override {
        if (printer_.outputFormat() == QPrinter::PdfFormat || !printer_.outputFileName().isEmpty())
            printer_.setFullPage(true);
        if (!painter.begin(&printer_))
            throw RuntimeError::printer(QStringLiteral("cannot start the document on %1").arg(name()));
    }
    void newPage(QPainter&) override {
        if (!printer_.newPage())
            throw RuntimeError::printer(QStringLiteral("cannot start a new page on %1").arg(name()));
    }
    void end(QPainter& painter) override {
        if (!painter.end() || printer_.printerState() == QPrinter::Error)
            throw RuntimeError::printer(QStringLiteral("cannot complete the document on %1").arg(name()));
    }
    void discard(QPainter& painter) override {
        printer_.abort();
        if (painter.isActive())
            painter.end();
        if (!printer_.outputFileName().isEmpty())
            QFile::remove(printer_.outputFileName());
    }
    double dpiX() const override { return printer_.logicalDpiX(); }
    double dpiY() const override { return printer_.logicalDpiY(); }

private:
    QString name() const {
        return printer_.outputFileName().isEmpty() ? printer_.printerName() : printer_.outputFileName();
    }
    QPrinter& printer_;
};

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
    double dpiX() const override { return kPdfDpi; }
    double dpiY() const override { return kPdfDpi; }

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

class PngTarget final : public QtPrinter::Target {
public:
    PngTarget(QtPrinter::PngSink sink, std::function<void()> discardPages, const QPageSize& size, int dpi)
        : sink_(std::move(sink)), discardPages_(std::move(discardPages)), size_(size), dpi_(dpi) {}
    void begin(QPainter& painter) override {
        const QSize px = size_.sizePixels(dpi_);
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
    double dpiX() const override { return dpi_; }
    double dpiY() const override { return dpi_; }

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

// Faces the labels name, for when the program's start-up substitutions are not installed.
QString resolveFamily(const QString& name) {
    if (QFont::substitutes(name).isEmpty() && name.compare(u"times new roman", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return name;
}

constexpr size_t kBatchLimit = 1024;

} // namespace

QtPrinter::QtPrinter(std::unique_ptr<Target> target) : target_(std::move(target)) {}

QtPrinter::QtPrinter(QPrinter& printer) : QtPrinter(std::make_unique<PrinterTarget>(printer)) {}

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

// Only finish() completes a document: any other way out (an error no one caught included) discards it, so
// no half-drawn job reaches a printer.
QtPrinter::~QtPrinter() {
    if (state_ == State::Drawing) {
        try {
            abort();
        } catch (...) {
        }
    }
}

void QtPrinter::startDocument() {
    target_->begin(painter_);
    begun_ = true;
    state_ = State::Drawing;
    pages_ = 1;
    pxPerMmX_ = target_->dpiX() / 25.4;
    pxPerMmY_ = target_->dpiY() / 25.4;
    // The painter's device is the printable area (the whole page for files).
    const QPaintDevice* device = painter_.device();
    pageWidthMm_ = float(device->width() / pxPerMmX_);
    pageHeightMm_ = float(device->height() / pxPerMmY_);
    ink_.reset(pageWidthMm_, pageHeightMm_);
    preparePainter();
}

void QtPrinter::preparePainter() {
    // Boxes are filled without an outline; text takes the pen. The pen is dropped only around box batches.
    painter_.setPen(Qt::black);
    painter_.setBrush(Qt::black);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    fontDirty_ = true;
}

void QtPrinter::beginDrawing() {
    if (state_ == State::Finished || state_ == State::Aborted)
        throw RuntimeError::printer(QStringLiteral("the document is already closed"));
    if (state_ == State::Idle)
        startDocument();
    while (pagesPending_ > 0) {
        endPage();
        --pagesPending_;
    }
}

void QtPrinter::endPage() {
    flushRun();
    flushBlack();
    flushText();
    target_->newPage(painter_);
    ++pages_;
    ink_.clear();
    preparePainter();
}

void QtPrinter::NewPage() {
    // Before the first drawing there is no sheet to end: requesting one wastes no paper.
    if (state_ == State::Drawing)
        ++pagesPending_;
}

// Whole device units: a printer's dot, and short integers in a PDF (2.5 um at its 5080 dpi).
double QtPrinter::deviceX(double mm) const {
    return std::round(mm * pxPerMmX_);
}
double QtPrinter::deviceY(double mm) const {
    return std::round(mm * pxPerMmY_);
}

QRectF QtPrinter::toDevice(const RectMm& r) const {
    const double x1 = deviceX(r.x1), y1 = deviceY(r.y1);
    return QRectF(x1, y1, deviceX(r.x2) - x1, deviceY(r.y2) - y1);
}

bool QtPrinter::outsidePage(const RectMm& r) const {
    // Also true for NaN corners.
    return !(r.x2 > 0 && r.x1 < pageWidthMm_ && r.y2 > 0 && r.y1 < pageHeightMm_);
}

void QtPrinter::Line(float x1, float y1, float x2, float y2, int32_t colour) {
    beginDrawing();
    run_.add(x1, y1, x2, y2, colour, [this](const RectMm& r, int32_t c) { paintRun(r, c); });
    currentX_ = x2;
    currentY_ = y2;
}

void QtPrinter::flushRun() {
    run_.flush([this](const RectMm& r, int32_t c) { paintRun(r, c); });
}

void QtPrinter::paintRun(const RectMm& r, int32_t colour) {
    if (outsidePage(r) || !(r.x2 > r.x1 && r.y2 > r.y1))
        return;
    if (colour == kBlack) {
        blackBatch_.push_back(toDevice(r));
        ink_.add(r);
        if (blackBatch_.size() >= kBatchLimit)
            flushBlack();
    } else if (colour == kWhite) {
        // White paints over what lies beneath; over bare paper it changes nothing.
        if (ink_.overlaps(r)) {
            flushBlack();
            flushText();
            paintBox(r, kWhite);
        }
    } else {
        flushBlack();
        flushText();
        paintBox(r, colour);
        ink_.add(r);
    }
}

void QtPrinter::flushBlack() {
    if (blackBatch_.empty())
        return;
    painter_.setPen(Qt::NoPen);
    if (painter_.paintEngine() && painter_.paintEngine()->type() == QPaintEngine::Pdf) {
        // The bars of a label row share their top and height: drawn as (x, 0, w, 1) under one
        // translate-and-scale per (top, height), a PDF box is "x 0 w 1 re", a third shorter to write and to
        // compress. Black on black, the order of the boxes does not matter.
        std::stable_sort(blackBatch_.begin(), blackBatch_.end(), [](const QRectF& a, const QRectF& b) {
            return std::pair(a.y(), a.height()) < std::pair(b.y(), b.height());
        });
        const QTransform base = painter_.transform();
        for (size_t first = 0; first < blackBatch_.size();) {
            const double y = blackBatch_[first].y(), h = blackBatch_[first].height();
            size_t end = first;
            while (end < blackBatch_.size() && blackBatch_[end].y() == y && blackBatch_[end].height() == h)
                ++end;
            // A box flattened to no height by the rounding keeps its own form: a matrix must not be singular.
            if (h > 0) {
                for (size_t k = first; k < end; ++k)
                    blackBatch_[k] = QRectF(blackBatch_[k].x(), 0, blackBatch_[k].width(), 1);
                painter_.setTransform(QTransform(1, 0, 0, h, 0, y) * base);
            } else {
                painter_.setTransform(base);
            }
            painter_.drawRects(blackBatch_.data() + first, int(end - first));
            first = end;
        }
        painter_.setTransform(base);
    } else {
        painter_.drawRects(blackBatch_.data(), int(blackBatch_.size()));
    }
    painter_.setPen(Qt::black);
    blackBatch_.clear();
}

void QtPrinter::flushText() {
    if (pendingGlyphs_.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(pendingGlyphs_);
    run.setPositions(pendingPositions_);
    painter_.drawGlyphRun(QPointF(0, 0), run);
    pendingGlyphs_.clear();
    pendingPositions_.clear();
}

void QtPrinter::paintBox(const RectMm& r, int32_t colour) {
    // Colours are &HBBGGRR values.
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(c);
    const QRectF d = toDevice(r);
    painter_.drawRects(&d, 1);
    painter_.setBrush(Qt::black);
    painter_.setPen(Qt::black);
}

void QtPrinter::setFontName(const QString& name) {
    if (name != fontName_) {
        fontName_ = name;
        fontDirty_ = true;
    }
}

void QtPrinter::setFontSize(float points) {
    if (points != fontSize_) {
        fontSize_ = points;
        fontDirty_ = true;
    }
}

void QtPrinter::applyFont() {
    QFont font(fontName_.isEmpty() ? QFont().family() : resolveFamily(fontName_));
    // Points on the device's own resolution: the painter keeps no world transform, so 10 pt is 10 pt on
    // paper.
    if (std::isfinite(fontSize_) && fontSize_ > 0 && fontSize_ <= 1638)
        font.setPointSizeF(fontSize_);
    font_ = QFont(font, painter_.device());
    painter_.setFont(font_);
    const QFontMetricsF metrics(font_, painter_.device());
    ascentPx_ = metrics.ascent();
    lineSpacingMm_ = metrics.height() / pxPerMmY_;
    rawFont_ = QRawFont::fromFont(font_);
    basicKnown_.fill(false);
    fontDirty_ = false;
}

namespace {
bool isControl(char16_t c) {
    return isControlCharacter(c);
}
} // namespace

bool QtPrinter::lookUpGlyph(char16_t c) {
    if (basicKnown_[c])
        return true;
    if (!rawFont_.isValid())
        return false;
    QList<quint32> index = rawFont_.glyphIndexesForString(QString(QChar(c)));
    // A control character is the font's own glyph for it, or a space where the font has none; a printable
    // character the font lacks goes to the toolkit's layout, which finds it in another face.
    if (index.size() != 1 || (index[0] == 0 && c != u' ')) {
        if (!isControl(c))
            return false;
        index = rawFont_.glyphIndexesForString(QStringLiteral(" "));
        if (index.size() != 1)
            return false;
    }
    basicGlyph_[c] = index[0];
    const QList<QPointF> advance = rawFont_.advancesForGlyphIndexes(index);
    basicAdvancePx_[c] = advance.isEmpty() ? 0 : advance[0].x();
    basicKnown_[c] = true;
    return true;
}

// Glyphs and pen positions (from the text's origin) of a text of printable ASCII and control characters;
// false for anything else, which goes through the toolkit's text layout.
bool QtPrinter::glyphRun(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions,
                         double& widthPx) {
    glyphs.resize(text.size());
    positions.resize(text.size());
    double x = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        if (c >= kBasicChars || (c > 0x7e && !isControl(c)) || !lookUpGlyph(c))
            return false;
        glyphs[k] = basicGlyph_[c];
        positions[k] = QPointF(x, 0);
        x += basicAdvancePx_[c];
    }
    widthPx = x;
    return true;
}

// A text for the toolkit's layout, cut at its control characters: the runs between them are laid out, each
// control character takes its glyph as in a glyph run, so no layout rule (a tab stop) moves what follows.
std::vector<QtPrinter::TextPiece> QtPrinter::laidOutPieces(const QString& text, double& widthPx) {
    std::vector<TextPiece> pieces;
    const QFontMetricsF metrics(font_, painter_.device());
    double x = 0;
    for (qsizetype k = 0; k < text.size();) {
        TextPiece piece{k, 0, x, false};
        if (isControl(text[k].unicode())) {
            piece.length = 1;
            piece.control = true;
            x += lookUpGlyph(text[k].unicode()) ? basicAdvancePx_[text[k].unicode()]
                                                : metrics.horizontalAdvance(u' ');
        } else {
            while (k + piece.length < text.size() && !isControl(text[k + piece.length].unicode()))
                ++piece.length;
            x += metrics.horizontalAdvance(text.sliced(k, piece.length));
        }
        k += piece.length;
        pieces.push_back(piece);
    }
    widthPx = x;
    return pieces;
}

QString QtPrinter::partReachingPage(const QString& text) const {
    const double roomPx = (double(pageWidthMm_) - currentX_) * pxPerMmX_;
    return ::partReachingPage(text, roomPx, QFontMetricsF(font_, painter_.device()));
}

void QtPrinter::Print(const QString& fullText) {
    flushRun();
    beginDrawing();
    if (fontDirty_) {
        flushText(); // the waiting glyphs belong to the font before
        applyFont();
    }
    const QString text = partReachingPage(fullText);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    double widthPx = 0;
    const bool simple = glyphRun(text, glyphs, positions, widthPx);
    std::vector<TextPiece> pieces;
    if (!simple)
        pieces = laidOutPieces(text, widthPx);
    const double widthMm = widthPx / pxPerMmX_;
    const RectMm r{currentX_, currentY_, float(currentX_ + widthMm), float(currentY_ + lineSpacingMm_)};
    if (!text.isEmpty() && !outsidePage(r)) {
        const QPointF origin(deviceX(currentX_), deviceY(currentY_) + ascentPx_);
        if (simple) {
            // Whole device units, as for the boxes: short numbers in a PDF.
            const double baselineY = std::round(origin.y());
            for (qsizetype k = 0; k < glyphs.size(); ++k) {
                pendingGlyphs_.append(glyphs[k]);
                pendingPositions_.append(QPointF(std::round(origin.x() + positions[k].x()), baselineY));
            }
            if (pendingGlyphs_.size() >= qsizetype(kBatchLimit))
                flushText();
        } else {
            for (const TextPiece& piece : pieces) {
                const QPointF at(origin.x() + piece.xPx, origin.y());
                if (!piece.control) {
                    painter_.drawText(at, text.sliced(piece.from, piece.length));
                } else if (lookUpGlyph(text[piece.from].unicode())) {
                    pendingGlyphs_.append(basicGlyph_[text[piece.from].unicode()]);
                    pendingPositions_.append(QPointF(std::round(at.x()), std::round(at.y())));
                }
            }
        }
        ink_.add(r);
    }
    // The next line, at the left edge.
    currentX_ = 0;
    currentY_ = float(currentY_ + lineSpacingMm_);
}

void QtPrinter::finish() {
    if (state_ == State::Idle) {
        state_ = State::Finished;
        return;
    }
    if (state_ != State::Drawing)
        return;
    state_ = State::Finished;
    flushRun();
    flushBlack();
    flushText();
    target_->end(painter_);
}

void QtPrinter::abort() {
    if (state_ == State::Drawing)
        target_->discard(painter_);
    state_ = State::Aborted;
}
