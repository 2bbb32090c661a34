// labelsheet's own PDF surface: the drawing calls as the Qt surface makes them on a PDF file, written
// straight as PDF, page streams compressed on several threads, the fonts embedded as subsets.
#include "frame/printing/pdf/pdf_printer.h"

#include "frame/core/errors.h"
#include "frame/printing/pdf/pdf_font.h"
#include "frame/printing/pdf/pdf_page.h"
#include "frame/printing/text_reach.h"

#include <QFileDevice>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QIODevice>
#include <QPaintDevice>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <libdeflate.h>
#include <limits>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

// The Qt surface's PDF resolution: 200 device units a millimetre.
constexpr int kPdfDpi = 5080;
// Deflate level of every stream, fixed so the bytes do not depend on the number of threads. Measured on
// 100,000 GTIN-13 labels: level 6 gives 90 bytes a label, 8 gives 84 at 1.7 times the work.
constexpr int kDeflateLevel = 8;

// Font metrics and layout at the PDF's resolution, as the Qt surface gets them from its PDF writer.
class ResolutionDevice final : public QPaintDevice {
public:
    explicit ResolutionDevice(int dpi) : dpi_(dpi) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi_;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return 1000;
        }
    }

private:
    int dpi_;
};

// One device per resolution, kept for the run: fonts made on one refer to it. Used from the drawing
// thread only.
ResolutionDevice& resolutionDevice(int dpi) {
    static std::map<int, std::unique_ptr<ResolutionDevice>> devices;
    std::unique_ptr<ResolutionDevice>& device = devices[dpi];
    if (!device)
        device = std::make_unique<ResolutionDevice>(dpi);
    return *device;
}

// Faces the labels name, for when the program's start-up substitutions are not installed.
QString resolveFamily(const QString& name) {
    if (QFont::substitutes(name).isEmpty() && name.compare(u"times new roman", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return name;
}

class Compressor {
public:
    Compressor() : c_(libdeflate_alloc_compressor(kDeflateLevel)) {
        if (!c_)
            throw std::bad_alloc();
    }
    ~Compressor() { libdeflate_free_compressor(c_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    QByteArray zlib(const QByteArray& in) {
        QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c_, size_t(in.size()))), Qt::Uninitialized);
        const size_t n =
            libdeflate_zlib_compress(c_, in.constData(), size_t(in.size()), out.data(), size_t(out.size()));
        out.truncate(qsizetype(n));
        return out;
    }

private:
    libdeflate_compressor* c_;
};

} // namespace

// Objects, pages in flight, fonts and the cross-reference table. Object 1 is the catalogue, 2 the page tree,
// 3 the resources every page shares, 4 the document information; then each page's content and page object.
class PdfPrinter::Document {
public:
    Document(QIODevice& sink, const QSizeF& pagePt, const PdfPageGeometry& page, int threads)
        : geometry(page), sink_(sink), pagePt_(pagePt) {
        offsets_.assign(5, 0);
        write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        object(1, "<</Type/Catalog/Pages 2 0 R>>");
        object(4, "<</Creator(labelsheet)/Producer(labelsheet)>>");
        // Started last: a constructor that fails leaves no thread behind.
        threads_ = threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
        if (threads_ > 1)
            for (int k = 0; k < threads_; ++k)
                workers_.emplace_back([this] { work(); });
    }
    ~Document() { stop(); }

    // Hands a finished page on; writes the pages before it that are done, and waits while too many are out.
    void submit(std::unique_ptr<PdfPage> page) {
        auto job = std::make_shared<Job>();
        job->page = std::move(page);
        if (threads_ == 1) {
            if (!inlineMaker_)
                inlineMaker_ = std::make_unique<PageMaker>(geometry);
            run(*job, *inlineMaker_);
            writePage(*job);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(job);
            inFlight_.push_back(job);
        }
        wake_.notify_one();
        drain(size_t(threads_) * 2);
    }

    std::vector<std::unique_ptr<PdfFont>> fonts;

    void finish() {
        drain(0);
        stop();
        // Fonts, then the resources that name them, the page tree and the cross-reference table.
        QByteArray fontNames;
        for (size_t k = 0; k < fonts.size(); ++k) {
            if (!fonts[k] || !fonts[k]->used())
                continue;
            const int first = int(offsets_.size());
            const PdfFont::Objects o = fonts[k]->objects(first);
            offsets_.resize(offsets_.size() + PdfFont::kObjectCount, 0);
            object(first, o.type0);
            object(first + 1, o.cidFont);
            object(first + 2, o.descriptor);
            stream(first + 3, "/Length1 " + QByteArray::number(o.programLength1), o.program);
            stream(first + 4, QByteArray(), o.toUnicode);
            fontNames += "/F" + QByteArray::number(qulonglong(k)) + ' ' + QByteArray::number(first) + " 0 R";
        }
        object(3, "<</Font<<" + fontNames + ">>>>");
        QByteArray kids;
        for (size_t k = 0; k < pageObjects_.size(); ++k)
            kids += (k ? " " : "") + QByteArray::number(pageObjects_[k]) + " 0 R";
        object(2, "<</Type/Pages/Kids[" + kids + "]/Count " +
                      QByteArray::number(qulonglong(pageObjects_.size())) + "/MediaBox [0 0 " +
                      QByteArray::number(pagePt_.width()) + ' ' + QByteArray::number(pagePt_.height()) +
                      "]/Resources 3 0 R>>");
        const qint64 xref = position_;
        QByteArray table =
            "xref\n0 " + QByteArray::number(qulonglong(offsets_.size())) + "\n0000000000 65535 f \n";
        for (size_t k = 1; k < offsets_.size(); ++k)
            table += QByteArray::number(offsets_[k]).rightJustified(10, '0') + " 00000 n \n";
        write(table);
        write("trailer\n<</Size " + QByteArray::number(qulonglong(offsets_.size())) +
              "/Root 1 0 R/Info 4 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
        workers_.clear();
    }

    PdfPageGeometry geometry;

private:
    struct Job {
        std::unique_ptr<PdfPage> page;
        QByteArray compressed;
        bool done = false;
        std::exception_ptr error;
    };

    // What one thread needs to make pages.
    struct PageMaker {
        Compressor compressor;
        InkIndex ink;
        explicit PageMaker(const PdfPageGeometry& g) { ink.reset(g.widthMm, g.heightMm); }
    };

    void run(Job& job, PageMaker& maker) {
        try {
            job.compressed = maker.compressor.zlib(job.page->content(geometry, maker.ink));
        } catch (...) {
            job.error = std::current_exception();
        }
        job.page.reset();
    }

    void work() {
        pthread_setname_np(pthread_self(), "pdf pages");
        PageMaker maker(geometry);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                job = queue_.front();
                queue_.pop_front();
            }
            run(*job, maker);
            {
                std::lock_guard lock(mutex_);
                job->done = true;
            }
            done_.notify_all();
        }
    }

    // Writes finished pages in order until at most `limit` are out.
    void drain(size_t limit) {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                if (inFlight_.empty())
                    return;
                if (inFlight_.size() <= limit && !inFlight_.front()->done)
                    return;
                done_.wait(lock, [this] { return inFlight_.front()->done; });
                job = inFlight_.front();
                inFlight_.pop_front();
            }
            writePage(*job);
        }
    }

    void writePage(Job& job) {
        if (job.error)
            std::rethrow_exception(job.error);
        const int content = int(offsets_.size()), page = content + 1;
        offsets_.resize(offsets_.size() + 2, 0);
        stream(content, QByteArray(), job.compressed, true);
        object(page, "<</Type/Page/Parent 2 0 R/Contents " + QByteArray::number(content) + " 0 R>>");
        pageObjects_.push_back(page);
        job.compressed = QByteArray();
    }

    void object(int number, const QByteArray& body) {
        offsets_[size_t(number)] = position_;
        write(QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n");
    }

    void stream(int number, const QByteArray& entries, const QByteArray& data, bool compressed = false) {
        const QByteArray bytes = compressed ? data : inlineCompressor_.zlib(data);
        offsets_[size_t(number)] = position_;
        write(QByteArray::number(number) + " 0 obj\n<</Length " + QByteArray::number(bytes.size()) +
              "/Filter/FlateDecode" + entries + ">>\nstream\n");
        write(bytes);
        write("\nendstream\nendobj\n");
    }

    void write(const QByteArray& bytes) {
        if (sink_.write(bytes) != bytes.size())
            throw RuntimeError::printer(QStringLiteral("cannot write the PDF: %1").arg(sink_.errorString()));
        position_ += bytes.size();
    }

    QIODevice& sink_;
    QSizeF pagePt_;
    int threads_ = 1;
    qint64 position_ = 0;
    std::vector<qint64> offsets_;
    std::vector<int> pageObjects_;
    Compressor inlineCompressor_;
    std::unique_ptr<PageMaker> inlineMaker_;

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::shared_ptr<Job>> queue_, inFlight_;
    bool stopping_ = false;
};

PdfPrinter::PdfPrinter(QIODevice& sink, const QPageSize& pageSize, int threads, int dotGridDpi)
    : sink_(sink), pageSize_(pageSize), threads_(threads),
      // The least multiple of the dot grid's resolution that is at least the usual 200 units a millimetre.
      dpi_(dotGridDpi > 0 ? (kPdfDpi + dotGridDpi - 1) / dotGridDpi * dotGridDpi : kPdfDpi) {}

// Only finish() completes a document: any other way out (an error no one caught included) stops it.
PdfPrinter::~PdfPrinter() {
    if (state_ == State::Drawing)
        abort();
}

void PdfPrinter::beginDrawing() {
    if (state_ == State::Finished || state_ == State::Aborted)
        throw RuntimeError::printer(QStringLiteral("the document is already closed"));
    if (state_ == State::Idle) {
        // The page as Qt's PDF writer has it: its media box in whole points, its device in whole units.
        const QSize pt = pageSize_.sizePoints();
        const QSize px = pageSize_.sizePixels(dpi_);
        if (px.isEmpty())
            throw RuntimeError::printer(QStringLiteral("no page of that size"));
        pxPerMm_ = dpi_ / 25.4;
        pageWidthMm_ = float(px.width() / pxPerMm_);
        pageHeightMm_ = float(px.height() / pxPerMm_);
        PdfPageGeometry geometry;
        geometry.widthMm = pageWidthMm_;
        geometry.heightMm = pageHeightMm_;
        geometry.unitsPerMm = pxPerMm_;
        geometry.heightPt = pt.height();
        geometry.pointsPerUnit = 72.0 / dpi_;
        document_ = std::make_unique<Document>(sink_, QSizeF(pt), geometry, threads_);
        page_ = std::make_unique<PdfPage>();
        begun_ = true;
        state_ = State::Drawing;
        pages_ = 1;
        fontDirty_ = true;
    }
    while (pagesPending_ > 0) {
        endPage();
        --pagesPending_;
    }
}

void PdfPrinter::endPage() {
    flushRun();
    auto next = std::make_unique<PdfPage>();
    next->reserveLike(*page_);
    document_->submit(std::move(page_));
    page_ = std::move(next);
    ++pages_;
}

void PdfPrinter::NewPage() {
    // Before the first drawing there is no sheet to end.
    if (state_ == State::Drawing)
        ++pagesPending_;
}

double PdfPrinter::deviceX(double mm) const {
    return std::round(mm * pxPerMm_);
}
double PdfPrinter::deviceY(double mm) const {
    return std::round(mm * pxPerMm_);
}

void PdfPrinter::Line(float x1, float y1, float x2, float y2, int32_t colour) {
    beginDrawing();
    run_.add(x1, y1, x2, y2, colour, [this](const RectMm& r, int32_t c) { addRun(r, c); });
    currentX_ = x2;
    currentY_ = y2;
}

void PdfPrinter::flushRun() {
    run_.flush([this](const RectMm& r, int32_t c) { addRun(r, c); });
}

void PdfPrinter::addRun(const RectMm& r, int32_t colour) {
    // Wholly off the page: dropped at once, as the page would drop it when written; a line of millions of
    // characters would otherwise keep millions of boxes until then.
    if (!(r.x2 > 0 && r.x1 < pageWidthMm_ && r.y2 > 0 && r.y1 < pageHeightMm_))
        return;
    page_->addBox(r, colour);
}

void PdfPrinter::setFontName(const QString& name) {
    if (name != fontName_) {
        fontName_ = name;
        fontDirty_ = true;
    }
}

void PdfPrinter::setFontSize(float points) {
    if (points != fontSize_) {
        fontSize_ = points;
        fontDirty_ = true;
    }
}

int PdfPrinter::fontFor(const QRawFont& raw, const QString& probe) {
    if (!raw.isValid())
        return -1;
    const QString key = raw.familyName() + u'\n' + raw.styleName();
    std::vector<std::unique_ptr<PdfFont>>& fonts = document_->fonts;
    for (size_t k = 0; k < fonts.size(); ++k)
        if (fontKeys_[k] == key)
            return fonts[k] ? int(k) : -1;
    fonts.push_back(PdfFont::forRawFont(raw, probe));
    fontKeys_.push_back(key);
    return fonts.back() ? int(fonts.size() - 1) : -1;
}

PdfFont& PdfPrinter::font(int index) const {
    return *document_->fonts[size_t(index)];
}

void PdfPrinter::applyFont() {
    QFont font(fontName_.isEmpty() ? QFont().family() : resolveFamily(fontName_));
    // Points at the PDF's resolution, so 10 pt is 10 pt on paper.
    if (std::isfinite(fontSize_) && fontSize_ > 0 && fontSize_ <= 1638)
        font.setPointSizeF(fontSize_);
    font_ = QFont(font, &resolutionDevice(dpi_));
    const QFontMetricsF metrics(font_, &resolutionDevice(dpi_));
    ascentPx_ = metrics.ascent();
    lineSpacingMm_ = metrics.height() / pxPerMm_;
    rawFont_ = QRawFont::fromFont(font_);
    sizePx_ = rawFont_.pixelSize();
    ascii_.fill(Ascii::Unknown);
    QString probe;
    for (const QChar c : QStringLiteral("0123456789AMZamz"))
        if (rawFont_.supportsCharacter(c))
            probe += c;
    primaryFont_ = fontFor(rawFont_, probe);
    if (primaryFont_ < 0)
        throw RuntimeError::printer(
            QStringLiteral("cannot embed the font %1 in the PDF: no TrueType file found for it")
                .arg(rawFont_.isValid() ? rawFont_.familyName() : font_.family()));
    fontDirty_ = false;
}

// Glyphs of a text of printable ASCII, tabs and control characters, each glyph at the sum of the advances
// before it; false for anything else, which goes through full text layout. A tab is the font's own glyph,
// or a space where the font has none; other control characters take no room.
bool PdfPrinter::simpleText(const QString& text, PdfText& piece, double& widthPx) {
    double x = 0;
    piece.glyphs.reserve(size_t(text.size()));
    piece.offsets.reserve(size_t(text.size()));
    piece.advances.reserve(size_t(text.size()));
    PdfFont& embedded = font(primaryFont_);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c > 0x7f)
            return false;
        if (ascii_[c] == Ascii::Unknown) {
            ascii_[c] = Ascii::NeedsLayout;
            QList<quint32> index;
            QChar shown(c);
            if (isControlCharacter(c)) {
                // The font's own glyph for it, or a space where it has none, as on the Qt surface.
                index = rawFont_.glyphIndexesForString(QString(qc));
                if (index.size() != 1 || index[0] == 0) {
                    shown = u' ';
                    index = rawFont_.glyphIndexesForString(QStringLiteral(" "));
                }
            } else {
                index = rawFont_.glyphIndexesForString(QString(qc));
            }
            if (index.size() != 1 || index[0] > 0xFFFF || (index[0] == 0 && shown != u' '))
                return false;
            asciiGlyph_[c] = uint16_t(index[0]);
            const QList<QPointF> advance = rawFont_.advancesForGlyphIndexes(index);
            asciiAdvancePx_[c] = advance.isEmpty() ? 0 : advance[0].x();
            asciiAdvancePerMille_[c] = float(embedded.advancePerMille(index[0]));
            embedded.use(index[0], QString(shown));
            ascii_[c] = Ascii::Glyph;
        }
        if (ascii_[c] == Ascii::Skipped)
            continue;
        if (ascii_[c] == Ascii::NeedsLayout)
            return false;
        piece.glyphs.push_back(asciiGlyph_[c]);
        piece.offsets.push_back(x);
        piece.advances.push_back(asciiAdvancePerMille_[c]);
        x += asciiAdvancePx_[c];
    }
    piece.font = primaryFont_;
    widthPx = x;
    return true;
}

namespace {

// What full layout gets: tabs as spaces, and no character that would break the line or take room unseen.
QString forLayout(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isControlCharacter(c.unicode()))
            out += u' ';
        else if (c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            out += c;
    }
    return out;
}

// Each glyph a face gives a text's characters, with the character: the text a reader extracts for it.
std::map<quint32, QString> glyphTexts(const QRawFont& raw, const QString& text) {
    std::map<quint32, QString> out;
    for (qsizetype k = 0; k < text.size();) {
        const qsizetype n =
            text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate() ? 2 : 1;
        const QString c = text.mid(k, n);
        const QList<quint32> glyph = raw.glyphIndexesForString(c);
        if (glyph.size() == 1 && glyph[0] != 0)
            out.emplace(glyph[0], c);
        k += n;
    }
    return out;
}

} // namespace

// Any other text goes through Qt's text layout, with its fallback faces, as the Qt surface draws it.
void PdfPrinter::layOut(const QString& text, std::vector<PdfText>& pieces, double& widthPx) {
    const QString shown = forLayout(text);
    widthPx = QFontMetricsF(font_, &resolutionDevice(dpi_)).horizontalAdvance(shown);
    QTextLayout layout(shown, font_, &resolutionDevice(dpi_));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // Qt hands the runs over in no fixed order: put them in the order they stand on the line, so the same
    // text makes the same bytes and fonts are numbered alike in every run.
    QList<QGlyphRun> runs = layout.glyphRuns();
    auto leftEdge = [](const QGlyphRun& run) {
        double x = std::numeric_limits<double>::infinity();
        for (const QPointF& p : run.positions())
            x = std::min(x, p.x());
        return x;
    };
    std::stable_sort(runs.begin(), runs.end(), [&](const QGlyphRun& a, const QGlyphRun& b) {
        const double xa = leftEdge(a), xb = leftEdge(b);
        if (xa != xb)
            return xa < xb;
        return std::pair(a.rawFont().familyName(), a.rawFont().styleName()) <
               std::pair(b.rawFont().familyName(), b.rawFont().styleName());
    });
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        const std::map<quint32, QString> texts = glyphTexts(raw, shown);
        QString probe;
        for (const auto& [glyph, c] : texts)
            if (probe.size() < 32)
                probe += c;
        const int index = fontFor(raw, probe);
        if (index < 0) {
            // A face that cannot be embedded: the whole text in the label's own face, unshaped.
            pieces.clear();
            layOutWithPrimaryFont(shown, pieces, widthPx);
            return;
        }
        PdfFont& embedded = font(index);
        PdfText piece;
        piece.font = index;
        piece.sizeUnits = raw.pixelSize();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype k = 0; k < glyphs.size(); ++k) {
            if (glyphs[k] > 0xFFFF)
                continue;
            const auto found = texts.find(glyphs[k]);
            embedded.use(glyphs[k], found == texts.end() ? QString() : found->second);
            piece.glyphs.push_back(uint16_t(glyphs[k]));
            piece.offsets.push_back(positions[k].x() - line.x());
            piece.advances.push_back(float(embedded.advancePerMille(glyphs[k])));
        }
        pieces.push_back(std::move(piece));
    }
}

void PdfPrinter::layOutWithPrimaryFont(const QString& text, std::vector<PdfText>& pieces, double& widthPx) {
    PdfFont& embedded = font(primaryFont_);
    PdfText piece;
    piece.font = primaryFont_;
    piece.sizeUnits = sizePx_;
    double x = 0;
    for (qsizetype k = 0; k < text.size();) {
        const qsizetype n =
            text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate() ? 2 : 1;
        const QString c = text.mid(k, n);
        k += n;
        const QList<quint32> glyph = rawFont_.glyphIndexesForString(c);
        if (glyph.size() != 1 || glyph[0] > 0xFFFF)
            continue;
        embedded.use(glyph[0], c);
        piece.glyphs.push_back(uint16_t(glyph[0]));
        piece.offsets.push_back(x);
        piece.advances.push_back(float(embedded.advancePerMille(glyph[0])));
        const QList<QPointF> advance = rawFont_.advancesForGlyphIndexes(glyph);
        x += advance.isEmpty() ? 0 : advance[0].x();
    }
    widthPx = x;
    pieces.push_back(std::move(piece));
}

// As the Qt surface cuts it.
QString PdfPrinter::partReachingPage(const QString& text) const {
    const double roomPx = (double(pageWidthMm_) - currentX_) * pxPerMm_;
    return ::partReachingPage(text, roomPx, QFontMetricsF(font_, &resolutionDevice(dpi_)));
}

void PdfPrinter::Print(const QString& fullText) {
    flushRun();
    beginDrawing();
    if (fontDirty_)
        applyFont();
    const QString text = partReachingPage(fullText);
    std::vector<PdfText>& pieces = pieces_;
    pieces.resize(1);
    pieces[0].clear();
    double widthPx = 0;
    pieces[0].sizeUnits = sizePx_;
    if (!simpleText(text, pieces[0], widthPx)) {
        pieces.clear();
        layOut(text, pieces, widthPx);
    }
    const double widthMm = widthPx / pxPerMm_;
    const RectMm r{currentX_, currentY_, float(currentX_ + widthMm), float(currentY_ + lineSpacingMm_)};
    if (!text.isEmpty()) {
        // Whole device units, as for the boxes; the page drops a text wholly off it.
        const double x = deviceX(currentX_), baseline = std::round(deviceY(currentY_) + ascentPx_);
        if (pieces.size() > 1) {
            pieces.front().actualText = text;
            pieces.back().endsActualText = true;
        }
        for (PdfText& piece : pieces) {
            piece.x = x;
            piece.y = baseline;
            piece.inkMm = r;
            page_->addText(piece);
        }
    }
    // The next line, at the left edge.
    currentX_ = 0;
    currentY_ = float(currentY_ + lineSpacingMm_);
}

void PdfPrinter::finish() {
    if (state_ == State::Idle) {
        state_ = State::Finished;
        return;
    }
    if (state_ != State::Drawing)
        return;
    state_ = State::Finished;
    flushRun();
    document_->submit(std::move(page_));
    document_->finish();
    document_.reset();
    // The caller checks the file's size and renames it: what is written must be there.
    if (auto* file = qobject_cast<QFileDevice*>(&sink_); file && !file->flush())
        throw RuntimeError::printer(QStringLiteral("cannot write the PDF: %1").arg(file->errorString()));
}

void PdfPrinter::abort() {
    document_.reset();
    page_.reset();
    state_ = State::Aborted;
}
