// labelsheet's own PDF surface: the drawing calls as the Qt surface makes them on a PDF file, written
// straight as PDF, page streams compressed on several threads, the fonts embedded as subsets.
#include "frame/printing/pdf/pdf_printer.h"

#include "frame/core/errors.h"
#include "frame/core/usable_cores.h"
#include "frame/printing/pdf/pdf_bar_font.h"
#include "frame/printing/pdf/pdf_font.h"
#include "frame/printing/pdf/pdf_page.h"

#include <QFileDevice>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <libdeflate.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

// The Qt surface's PDF resolution: 200 device units a millimetre.
constexpr int kPdfDpi = 5080;
constexpr int kUnitsPerDot = 50;
// Deflate level of every stream, fixed so the bytes do not depend on the number of threads. Measured on
// 100,000 labels, 3 x 8 on A4 (GTIN-13, Code 39): level 6 gives 32.4 and 25.2 bytes a label; 5 takes 6 % less
// of a one-thread run's instructions for 0.2 bytes more, 9 saves 0.3 bytes, 4 costs 1.4. A page's stream
// is small (about 1.9 kB): each one costs the compressor some 6 microseconds whatever its level.
constexpr int kDeflateLevel = 6;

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

// Objects, pages in flight, fonts and the cross-reference stream. Object 1 is the catalogue, 2 the page tree,
// 3 the resources every page shares, 4 the document information, 5 and 6 the openings most pages share
// (each a stream of its own: compressed once, not on every page); then each page's content and page object.
// Every object that is no stream goes into an object stream, some hundred together, compressed; the
// cross-reference stream at the end gives each object's offset in five bytes, or its object stream and place.
class PdfDocument {
public:
    PdfDocument(QIODevice& sink, const QSizeF& pagePt, const PdfPageGeometry& page, int threads,
                const PdfWriterLimits& limits)
        : geometry(page), sink_(sink), pagePt_(pagePt), limits_(limits), openings_(pdfSharedOpenings(page)) {
        offsets_.assign(kFirstOpening + openings_.size(), {});
        write("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
        object(1, "<</Type/Catalog/Pages 2 0 R>>");
        // The document information stays readable in the file itself, as tools that look for the producer read it.
        offsets_[4] = {1, position_, 0};
        write("4 0 obj\n<</Creator(labelsheet)/Producer(labelsheet)>>\nendobj\n");
        for (size_t k = 0; k < openings_.size(); ++k)
            stream(int(kFirstOpening + k), QByteArray(), openings_[k]);
        // Started last: a constructor that fails leaves no thread behind. A thread the system refuses (a
        // process limit, no memory) leaves the work to those already running, or to this one: the bytes do
        // not depend on their number.
        const int wanted = threads > 0 ? threads : usableCores();
        if (wanted > 1) {
            try {
                workers_.reserve(size_t(wanted));
                for (int k = 0; k < wanted; ++k) {
                    if (limits_.beforeThreadStart)
                        limits_.beforeThreadStart(k);
                    workers_.emplace_back([this, k] { work(k); });
                }
            } catch (...) {
            }
        }
    }
    ~PdfDocument() { stop(); }

    // Hands a finished page on; writes the pages before it that are done, and waits while too many are out.
    // Pages go to the workers in batches: a page is little work now, and each hand-over costs a wake-up.
    void submit(std::unique_ptr<DisplayList> page) {
        if (!batch_)
            batch_ = std::make_shared<Job>();
        batch_->pages.push_back(std::move(page));
        if (workers_.empty()) {
            batch_->codes = textCodes;
            if (!inlineMaker_)
                inlineMaker_ = std::make_unique<PageMaker>(geometry);
            run(*batch_, *inlineMaker_);
            writePages(*batch_);
            batch_.reset();
            return;
        }
        if (batch_->pages.size() >= kPagesPerBatch)
            dispatch();
    }

    void dispatch() {
        if (!batch_)
            return;
        {
            // Every face its pages use is known by now; the workers read this copy, not the growing list.
            batch_->codes = textCodes;
            std::lock_guard lock(mutex_);
            queue_.push_back(batch_);
            inFlight_.push_back(batch_);
        }
        batch_.reset();
        wake_.notify_one();
        drain(workers_.size() * 2);
    }

    std::vector<std::unique_ptr<PdfFont>> fonts;
    PdfFaceCodes textCodes; // each font's codes, by face
    std::unique_ptr<PdfBarFont> barFont;

    void finish() {
        dispatch();
        drain(0);
        stop();
        // Fonts, then the resources that name them, the page tree and the cross-reference table.
        QByteArray fontNames;
        for (size_t k = 0; k < fonts.size(); ++k) {
            if (!fonts[k] || !fonts[k]->used())
                continue;
            const int first = int(offsets_.size());
            const PdfFont::Objects o = fonts[k]->objects(first);
            offsets_.resize(offsets_.size() + size_t(fonts[k]->objectCount()), {});
            object(first, o.type0);
            object(first + 1, o.cidFont);
            object(first + 2, o.descriptor);
            stream(first + 3, "/Length1 " + QByteArray::number(o.programLength1), o.program);
            stream(first + 4, QByteArray(), o.toUnicode);
            stream(first + 5, o.encodingEntries, o.encoding);
            if (!o.cidToGid.isEmpty())
                stream(first + 6, QByteArray(), o.cidToGid);
            fontNames += "/F" + QByteArray::number(qulonglong(k)) + ' ' + QByteArray::number(first) + " 0 R";
        }
        if (barFont)
            for (int k = 0; k < barFont->fonts(); ++k) {
                const std::vector<QByteArray> procs = barFont->procedures(k);
                const int first = int(offsets_.size());
                offsets_.resize(offsets_.size() + 2 + procs.size(), {});
                object(first, barFont->fontDictionary(k, first + 1));
                for (size_t p = 0; p < procs.size(); ++p)
                    stream(first + 1 + int(p), QByteArray(), procs[p]);
                stream(first + 1 + int(procs.size()), QByteArray(), PdfBarFont::toUnicode());
                fontNames += "/B" + QByteArray::number(k) + ' ' + QByteArray::number(first) + " 0 R";
            }
        object(3, "<</Font<<" + fontNames + ">>>>");
        QByteArray kids;
        for (size_t k = 0; k < pageObjects_.size(); ++k)
            kids += (k ? " " : "") + QByteArray::number(pageObjects_[k]) + " 0 R";
        object(2, "<</Type/Pages/Kids[" + kids + "]/Count " +
                      QByteArray::number(qulonglong(pageObjects_.size())) + "/MediaBox [0 0 " +
                      QByteArray::number(pagePt_.width(), 'g', 12) + ' ' +
                      QByteArray::number(pagePt_.height(), 'g', 12) + "]/Resources 3 0 R>>");
        flushObjects();
        // The cross-reference stream: type, offset or object stream (five bytes), generation or place (two).
        const int xrefNumber = int(offsets_.size());
        offsets_.push_back({1, position_, 0});
        QByteArray table;
        table.reserve(qsizetype(offsets_.size()) * 8);
        for (size_t k = 0; k < offsets_.size(); ++k) {
            const Entry e = k == 0 ? Entry{0, 0, 0xFFFF} : offsets_[k];
            table += char(e.type);
            for (int b = 4; b >= 0; --b)
                table += char((uint64_t(e.field) >> (8 * b)) & 0xFF);
            table += char(e.index >> 8);
            table += char(e.index & 0xFF);
        }
        const qint64 xref = position_;
        stream(xrefNumber,
               "/Type/XRef/Size " + QByteArray::number(xrefNumber + 1) + "/W[1 5 2]/Root 1 0 R/Info 4 0 R", table);
        write("startxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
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
        std::vector<std::unique_ptr<DisplayList>> pages;
        PdfFaceCodes codes;
        std::vector<QByteArray> compressed;
        std::vector<int> openings; // each page's shared opening, -1 for none
        bool done = false;
        std::exception_ptr error;
    };
    static constexpr size_t kPagesPerBatch = 8;

    // What one thread needs to make pages.
    struct PageMaker {
        Compressor compressor;
        InkIndex ink;
        explicit PageMaker(const PdfPageGeometry& g) { ink.reset(g.widthMm, g.heightMm); }
    };

    void run(Job& job, PageMaker& maker) {
        try {
            for (std::unique_ptr<DisplayList>& page : job.pages) {
                QByteArray content = pdfPageContent(*page, geometry, job.codes, maker.ink);
                page.reset();
                int opening = -1;
                for (size_t k = 0; k < openings_.size() && opening < 0; ++k)
                    if (content.startsWith(openings_[k])) {
                        content.remove(0, openings_[k].size());
                        opening = int(k);
                    }
                job.openings.push_back(opening);
                job.compressed.push_back(maker.compressor.zlib(content));
            }
        } catch (...) {
            job.error = std::current_exception();
        }
        job.pages.clear();
    }

    void work(int index) {
        pthread_setname_np(pthread_self(), "pdf pages");
        // A worker that cannot make its tools fails each page it takes, and the run reports it.
        std::unique_ptr<PageMaker> maker;
        std::exception_ptr failed;
        try {
            if (limits_.onWorkerStart)
                limits_.onWorkerStart(index);
            maker = std::make_unique<PageMaker>(geometry);
        } catch (...) {
            failed = std::current_exception();
        }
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
            if (maker) {
                run(*job, *maker);
            } else {
                job->error = failed;
                job->pages.clear();
            }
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
            writePages(*job);
        }
    }

    void writePages(Job& job) {
        if (job.error)
            std::rethrow_exception(job.error);
        for (size_t k = 0; k < job.compressed.size(); ++k) {
            const int content = int(offsets_.size()), page = content + 1;
            offsets_.resize(offsets_.size() + 2, {});
            stream(content, QByteArray(), job.compressed[k], true);
            const QByteArray own = QByteArray::number(content) + " 0 R";
            const int opening = job.openings[k];
            object(page, "<</Type/Page/Parent 2 0 R/Contents" +
                             (opening < 0 ? ' ' + own
                                          : "[" + QByteArray::number(qulonglong(kFirstOpening) + opening) +
                                                " 0 R " + own + ']') +
                             ">>");
            pageObjects_.push_back(page);
            job.compressed[k] = QByteArray();
        }
        job.compressed.clear();
        job.openings.clear();
    }

    // An object that is no stream: kept for the next object stream.
    void object(int number, const QByteArray& body) {
        pending_.push_back({number, body});
        if (pending_.size() >= kObjectsPerStream)
            flushObjects();
    }

    void flushObjects() {
        if (pending_.empty())
            return;
        const int number = int(offsets_.size());
        offsets_.push_back({});
        QByteArray header, bodies;
        for (size_t k = 0; k < pending_.size(); ++k) {
            header += QByteArray::number(pending_[k].first) + ' ' + QByteArray::number(bodies.size()) + ' ';
            bodies += pending_[k].second + '\n';
            offsets_[size_t(pending_[k].first)] = {2, number, uint16_t(k)};
        }
        stream(number,
               "/Type/ObjStm/N " + QByteArray::number(qulonglong(pending_.size())) + "/First " +
                   QByteArray::number(header.size()),
               header + bodies);
        pending_.clear();
    }

    void stream(int number, const QByteArray& entries, const QByteArray& data, bool compressed = false) {
        const QByteArray bytes = compressed ? data : inlineCompressor_.zlib(data);
        offsets_[size_t(number)] = {1, position_, 0};
        write(QByteArray::number(number) + " 0 obj\n<</Length " + QByteArray::number(bytes.size()) +
              "/Filter/FlateDecode" + entries + ">>\nstream\n");
        write(bytes);
        write("\nendstream\nendobj\n");
    }

    void write(const QByteArray& bytes) {
        if (bytes.size() > limits_.maxFileBytes - position_)
            throw RuntimeError::printer(
                QStringLiteral("cannot write the PDF: it would pass %1 bytes, the most its cross-reference "
                               "stream can address; print the labels in several files")
                    .arg(limits_.maxFileBytes));
        if (sink_.write(bytes) != bytes.size())
            throw RuntimeError::printer(QStringLiteral("cannot write the PDF: %1").arg(sink_.errorString()));
        position_ += bytes.size();
    }

    QIODevice& sink_;
    QSizeF pagePt_;
    PdfWriterLimits limits_;
    static constexpr size_t kFirstOpening = 5;
    std::vector<QByteArray> openings_; // longest first
    qint64 position_ = 0;
    // Where each object is: in the file (type 1, at an offset) or in an object stream (type 2, its place).
    struct Entry {
        uint8_t type = 0;
        qint64 field = 0;
        uint16_t index = 0;
    };
    std::vector<Entry> offsets_;
    static constexpr size_t kObjectsPerStream = 200;
    std::vector<std::pair<int, QByteArray>> pending_;
    std::vector<int> pageObjects_;
    Compressor inlineCompressor_;
    std::unique_ptr<PageMaker> inlineMaker_;
    std::shared_ptr<Job> batch_; // pages not yet handed to the workers

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::shared_ptr<Job>> queue_, inFlight_;
    bool stopping_ = false;
};

namespace {

// The PDF writer behind the front end: the document's objects, its fonts embedded as subsets, pages
// compressed on several threads.
class PdfBackEnd final : public SurfaceBackEnd {
public:
    PdfBackEnd(QIODevice& sink, const QPageSize& pageSize, int threads, double dotGridDpi,
               const PdfWriterLimits& limits)
        : sink_(sink), pageSize_(pageSize), threads_(threads), limits_(limits),
          // On a dot grid, 50 units a dot: bars stand one unit, a fiftieth of a dot, inside their dots.
          dpi_(dotGridDpi > 0 ? int(std::lround(kUnitsPerDot * dotGridDpi)) : kPdfDpi),
          inset_(dotGridDpi > 0 ? 1 : 0) {}

    PageGeometry begin() override {
        // The page as it is, to a thousandth of a point (A4: 595.276 x 841.89).
        const QSizeF mm = pageSize_.size(QPageSize::Millimeter);
        if (!(mm.width() > 0 && mm.height() > 0))
            throw RuntimeError::printer(QStringLiteral("no page of that size"));
        auto points = [](double lengthMm) { return std::round(lengthMm * 72 / 25.4 * 1000) / 1000; };
        const QSizeF pt(points(mm.width()), points(mm.height()));
        PdfPageGeometry geometry;
        geometry.widthMm = float(mm.width());
        geometry.heightMm = float(mm.height());
        geometry.unitsPerMm = dpi_ / 25.4;
        geometry.heightPt = pt.height();
        geometry.pointsPerUnit = 72.0 / dpi_;
        geometry.blackInsetUnits = inset_;
        document_ = std::make_unique<PdfDocument>(sink_, pt, geometry, threads_, limits_);
        document_->barFont = std::make_unique<PdfBarFont>(inset_);
        return geometry;
    }
    // Text is placed as in every other output, whatever the device's units.
    int layoutDpi() const override { return kPdfDpi; }
    bool addFace(int face, const QRawFont& raw, const QString& probe) override {
        std::vector<std::unique_ptr<PdfFont>>& fonts = document_->fonts;
        fonts.resize(size_t(face) + 1);
        fonts[size_t(face)] = PdfFont::forRawFont(raw, probe);
        // Only TrueType outlines can be embedded: the characters of a Type 1 or CFF face come from a
        // TrueType face of its family, at the places the layout gave the face's glyphs.
        if (!fonts[size_t(face)])
            fonts[size_t(face)] = PdfFont::standInFor(raw, probe);
        PdfFaceCodes& codes = document_->textCodes;
        codes.resize(fonts.size());
        codes[size_t(face)] = fonts[size_t(face)] ? fonts[size_t(face)]->codes() : nullptr;
        return fonts[size_t(face)] != nullptr;
    }
    float useGlyph(int face, uint16_t glyph, QStringView text) override {
        PdfFont& font = *document_->fonts[size_t(face)];
        font.use(glyph, text);
        return float(font.advancePerMille(glyph));
    }
    bool drawsBarShapes() const override { return true; }
    int32_t barShape(const BarPattern& pattern, int32_t heightUnits) override {
        return document_->barFont->add(pattern, heightUnits);
    }
    int32_t barSpace(int32_t units) override { return document_->barFont->addSpace(units); }
    void shapedFrom(int face, const QString& text) override {
        document_->fonts[size_t(face)]->learnClusters(text);
    }
    bool glyphHasText(int face, uint16_t glyph) const override {
        return document_->fonts[size_t(face)]->hasText(glyph);
    }
    QString faceRefused(const QString& family, bool found) const override {
        return found
                   ? QStringLiteral("cannot embed the font %1 in the PDF: no TrueType file found for it")
                         .arg(family)
                   : QStringLiteral("cannot embed the font %1 in the PDF: no font found for it").arg(family);
    }
    void page(std::unique_ptr<DisplayList> page) override { document_->submit(std::move(page)); }
    void finish() override {
        document_->finish();
        document_.reset();
        // The caller checks the file's size and renames it: what is written must be there.
        if (auto* file = qobject_cast<QFileDevice*>(&sink_); file && !file->flush())
            throw RuntimeError::printer(QStringLiteral("cannot write the PDF: %1").arg(file->errorString()));
    }
    void discard() override { document_.reset(); }

private:
    QIODevice& sink_;
    QPageSize pageSize_;
    int threads_;
    PdfWriterLimits limits_;
    int dpi_;   // device units an inch
    int inset_; // units each black box stands inside its edges
    std::unique_ptr<PdfDocument> document_;
};

} // namespace

PdfPrinter::PdfPrinter(QIODevice& sink, const QPageSize& pageSize, int threads, double dotGridDpi,
                       const PdfWriterLimits& limits)
    : PageSurface(std::make_unique<PdfBackEnd>(sink, pageSize, threads, dotGridDpi, limits)) {}
