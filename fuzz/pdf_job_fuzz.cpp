// Fuzzes labelsheet's whole job on its own PDF writer: any grid, lines and page, either symbology, with bar
// width reduction, snapping to a dot grid, offsets, start cells and copies, as the command line accepts
// them. One thread and four make the same bytes, the same pages and the same error; the PDF reads back.
#include "apps/labelsheet/batch_plan.h"
#include "frame/core/errors.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "fuzz_support.h"
#include "pdf_structure.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what, const QString& detail = {}) {
    fuzzRequire("pdf job", condition, what, detail);
}

class Lines final : public LineSource {
public:
    explicit Lines(const QList<QByteArray>& lines) : lines_(lines) {}
    std::optional<QString> nextLine() override {
        if (next_ >= lines_.size())
            return std::nullopt;
        return QString::fromUtf8(lines_[next_++]);
    }

private:
    const QList<QByteArray>& lines_;
    qsizetype next_ = 0;
};

struct Run {
    QByteArray bytes;
    int64_t pages = 0;
    bool begun = false;
    std::optional<QString> error;
};

Run runJob(const BatchPlan& plan, const QList<QByteArray>& lines, const QPageSize& page, int threads) {
    Run out;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    PdfPrinter printer(sink, page, threads, plan.job.bars.snapDpi);
    Lines source(lines);
    try {
        runBatchJob(plan, source, printer);
        printer.finish();
    } catch (const RuntimeError& e) {
        check(e.number() == RuntimeError::Overflow || e.number() == RuntimeError::PrinterError,
              "an error other than Overflow or the printer's:", e.message());
        out.error = e.message();
        printer.abort();
    }
    out.bytes = sink.data();
    out.pages = printer.pages();
    out.begun = printer.documentBegun();
    return out;
}

// A value of the field's own scale most of the time, now and then one at the edge of what it takes.
float mm(uint8_t b, float scale, float edge) {
    return b == 0x7f ? edge : b == 0x80 ? -edge : float(int8_t(b)) * scale;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzApplication("pdf_job_fuzz");
    constexpr size_t kHead = 14;
    if (size < kHead)
        return 0;
    const uint8_t flags = data[0];
    BatchOptions options;
    options.symbology = flags & 1 ? SymbologyKind::Gtin13 : SymbologyKind::Code39;
    static const QPageSize pages[] = {
        QPageSize(QPageSize::A4), QPageSize(QPageSize::A6), QPageSize(QPageSize::Letter),
        QPageSize(QSizeF(60, 30), QPageSize::Millimeter, QString(), QPageSize::ExactMatch)};
    options.pageSize = pages[(flags >> 1) % 4];
    SettingsOverrides& o = options.overrides;
    o.labelsPerRow = int16_t(int8_t(data[1]) % 6);
    o.rows = int16_t(int8_t(data[2]) % 6);
    o.topMm = mm(data[3], 1.5f, 3e38f);
    o.leftMm = mm(data[4], 1.5f, 3e38f);
    o.hgapMm = mm(data[5], 0.5f, 3e38f);
    o.vpitchMm = mm(data[6], 0.5f, 3e38f);
    if (options.symbology == SymbologyKind::Code39)
        o.lineThicknessMm = data[7] == 0xff   ? 3e38f
                            : data[7] == 0xfe ? 2e7f
                            : data[7] == 0xfd ? 50.0f
                                              : kMinLineThicknessMm + float(data[7]) / 200;
    static constexpr int kSnaps[] = {0, 0, 0, 203, 300, 600, 50, 4800};
    options.snapDpi = kSnaps[(flags >> 3) % 8];
    options.offsetXMm = mm(data[9], 0.25f, 3e38f);
    options.offsetYMm = mm(data[10], 0.25f, 3e38f);
    options.start = data[11] % 40;
    options.copies = 1 + data[12] % 4;
    options.dataPath = QStringLiteral("-");
    BatchPlan plan = makeBatchPlan(options, std::nullopt);
    // A reduction from none to the most the module allows, as labelsheet refuses more.
    plan.job.bars.reductionMm = 0.75 * plan.moduleWidthMm() * double(data[8]) / 255;
    if (reductionRefusal(plan))
        return 0;
    const Module1::SettingsRecord& s = plan.settings;
    if (s.LabelsPerRow >= 1 && s.TotalRows >= 1 && options.start >= int(s.LabelsPerRow) * s.TotalRows)
        return 0;
    (void)data[13]; // kept for later choices
    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char*>(data + kHead), qsizetype(size - kHead))
            .split('\n')
            .mid(0, 200);

    const Run one = runJob(plan, lines, options.pageSize, 1);
    const Run four = runJob(plan, lines, options.pageSize, 4);
    check(one.error == four.error, "one thread and four end differently:",
          one.error.value_or(QStringLiteral("finished")) + QStringLiteral(" / ") +
              four.error.value_or(QStringLiteral("finished")));
    if (one.error)
        return 0;
    check(one.begun == four.begun && one.pages == four.pages, "one thread and four count other pages");
    check(one.bytes == four.bytes, "one thread and four write other bytes");
    if (!one.begun) {
        check(one.bytes.isEmpty(), "a job that drew nothing wrote bytes");
        return 0;
    }
    const std::optional<QString> problem = pdfcheck::problem(one.bytes, one.pages);
    check(!problem, "the PDF does not read back:", problem.value_or(QString()));
    return 0;
}
