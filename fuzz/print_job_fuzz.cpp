// Fuzzes the whole job on the real Qt surface: any grid and lines, either symbology, to PDF or PNG. A
// finished PDF is whole (header to end-of-file marker) with as many pages as the surface counted; PNG pages
// are whole images, one per page; a job ended by an error leaves no file behind.
#include "code39/code39_symbology.h"
#include "frame/core/errors.h"
#include "frame/job/print_job.h"
#include "frame/printing/qt_printer.h"
#include "fuzz_support.h"
#include "gtin13/gtin13_symbology.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what, const QString& detail = {}) {
    fuzzRequire("print job", condition, what, detail);
}

class Lines final : public LineSource {
public:
    explicit Lines(QList<QByteArray> lines) : lines_(std::move(lines)) {}
    std::optional<QString> nextLine() override {
        if (next_ >= lines_.size())
            return std::nullopt;
        return QString::fromUtf8(lines_[next_++]);
    }

private:
    QList<QByteArray> lines_;
    qsizetype next_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzApplication("print_job_fuzz");
    if (size < 8)
        return 0;
    static QTemporaryDir dir;
    const uint8_t flags = data[0];
    const bool code39 = flags & 1, png = flags & 2;
    Module1::SettingsRecord s;
    s.LabelsPerRow = int8_t(data[1]) % 8;
    s.TotalRows = int8_t(data[2]) % 8;
    s.TopMargin = float(int8_t(data[3]));
    s.LeftMargin = float(int8_t(data[4]));
    s.HorizontalSpace = (flags & 4) ? 3e38f : float(int8_t(data[5])) / 4;
    s.VerticalSpace = (flags & 8) ? 3e38f : float(data[6]) / 4;
    s.LineThickness = 0.1f + float(data[7]) / 100;
    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char*>(data + 8), qsizetype(size - 8)).split('\n');
    Lines source(lines.mid(0, 400));
    const Symbology& symbology = code39 ? code39Symbology() : gtin13Symbology();
    const RendererVariant renderer = code39 ? kSettableWidthRenderer : kFixedWidthRenderer;

    const QString pdf = dir.filePath("job.pdf");
    int pngPages = 0;
    bool pngDiscarded = false;
    std::unique_ptr<QtPrinter> surface;
    if (png) {
        surface = QtPrinter::pngSink(
            [&](int page, const QByteArray& bytes) {
                check(page == pngPages + 1, "PNG pages out of order");
                check(bytes.startsWith("\x89PNG\r\n\x1a\n"), "a PNG page without its signature");
                pngPages = page;
            },
            [&] { pngDiscarded = true; }, QPageSize(QPageSize::A6), 8);
    } else {
        surface = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A6));
    }
    LabelState state;
    bool failed = false;
    try {
        RunLabelJob(source, symbology, renderer, s, state, *surface);
        surface->finish();
    } catch (const RuntimeError& e) {
        check(e.number() == RuntimeError::Overflow, "an error other than Overflow");
        failed = true;
        surface->abort();
    }
    if (failed) {
        check(!QFile::exists(pdf), "an aborted job left its PDF");
        check(!surface->documentBegun() || !png || pngDiscarded, "an aborted job kept its PNG pages");
        return 0;
    }
    if (!surface->documentBegun()) {
        check(!QFile::exists(pdf) && pngPages == 0, "a file for a job that drew nothing");
        return 0;
    }
    if (png) {
        check(pngPages == surface->pages(), "PNG pages not the pages counted");
        return 0;
    }
    QFile file(pdf);
    check(file.open(QIODevice::ReadOnly), "no PDF after a finished job");
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(pdf);
    check(bytes.startsWith("%PDF-"), "a PDF without its header");
    check(bytes.trimmed().endsWith("%%EOF"), "a PDF without its end");
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    qsizetype count = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); it.next())
        ++count;
    check(count == surface->pages(), "PDF pages not the pages counted");
    return 0;
}
