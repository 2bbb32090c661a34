// The job loop on the recording, counting and PDF surfaces (Qt's and labelsheet's own): labels per second,
// bytes per label, peak memory. Run one benchmark per process (--benchmark_filter) to read its own peak
// memory.
#include "code39/code39_symbology.h"
#include "frame/job/data_file.h"
#include "frame/job/print_job.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "frame/printing/qt_printer.h"
#include "frame/testing/counting_printer.h"
#include "frame/testing/recording_printer.h"
#include "gtin13/gtin13_symbology.h"
#include "support/fixed_width_symbology.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// The process's peak resident memory so far (VmHWM), in MiB.
double peakMiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atof(line + 6);
    std::fclose(f);
    return kib / 1024;
}

// 3 x 8 labels on A4, as the design's measurements.
Module1::SettingsRecord sheet() {
    Module1::SettingsRecord s;
    s.LabelsPerRow = 3;
    s.TotalRows = 8;
    s.LeftMargin = 5;
    s.TopMargin = 10;
    s.HorizontalSpace = 10;
    s.VerticalSpace = 35;
    return s;
}

// Distinct 13-digit codes, made on the fly.
class Gtin13Lines final : public LineSource {
public:
    explicit Gtin13Lines(int64_t count) : left_(count) {}
    std::optional<QString> nextLine() override {
        if (left_-- <= 0)
            return std::nullopt;
        return QString::number(4006381000000LL + left_ * 7919 % 1000000);
    }

private:
    int64_t left_;
};

// labels_per_s over wall time (the benchmarks run with UseRealTime); bytes_per_label of one document of
// `labelsPerDocument` labels.
void finishWith(benchmark::State& state, int64_t labelsPerDocument, double bytes) {
    state.counters["labels_per_s"] = benchmark::Counter(
        double(labelsPerDocument) * double(state.iterations()), benchmark::Counter::kIsRate);
    if (bytes > 0)
        state.counters["bytes_per_label"] = bytes / double(labelsPerDocument);
    state.counters["peak_MiB"] = peakMiB();
}

void BM_FixedWidthRecording(benchmark::State& state) {
    const int64_t n = state.range(0);
    FixedWidthSymbology symbology;
    for (auto _ : state) {
        RepeatedLines lines("x", n);
        RecordingPrinter printer;
        LabelState cursor;
        RunLabelJob(lines, symbology, kFixedWidthRenderer, sheet(), cursor, printer);
        benchmark::DoNotOptimize(printer.calls().size());
    }
    finishWith(state, n, 0);
}

// One PDF document of state.range(0) labels per iteration, lines made afresh by `makeLines(n)`.
// BENCH_KEEP_PDF=FILE keeps the last document for a look.
template <class MakeLines, class Renderer>
void runPdfJob(benchmark::State& state, MakeLines makeLines, const Symbology& symbology,
               const Renderer& renderer) {
    const int64_t n = state.range(0);
    QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("BENCH_KEEP_PDF");
    const QString path = kept.isEmpty() ? dir.filePath("out.pdf") : kept;
    double bytes = 0;
    for (auto _ : state) {
        auto lines = makeLines(n);
        auto printer = QtPrinter::pdfFile(path, QPageSize(QPageSize::A4));
        LabelState cursor;
        RunLabelJob(lines, symbology, renderer, sheet(), cursor, *printer);
        printer->finish();
        bytes = double(QFileInfo(path).size());
    }
    finishWith(state, n, bytes);
}

void BM_FixedWidthPdf(benchmark::State& state) {
    FixedWidthSymbology symbology;
    runPdfJob(
        state, [](int64_t n) { return RepeatedLines("x", n); }, symbology, kFixedWidthRenderer);
}

void BM_Gtin13Pdf(benchmark::State& state) {
    runPdfJob(
        state, [](int64_t n) { return Gtin13Lines(n); }, gtin13Symbology(), kFixedWidthRenderer);
}

void BM_Code39Pdf(benchmark::State& state) {
    // The same codes as Code 39 text.
    runPdfJob(
        state, [](int64_t n) { return Gtin13Lines(n); }, code39Symbology(), kSettableWidthRenderer);
}

// labelsheet's own PDF writer on the same job, into memory; range(1) threads (0: one per core).
template <class MakeLines, class Renderer>
void runOwnPdfJob(benchmark::State& state, MakeLines makeLines, const Symbology& symbology,
                  const Renderer& renderer) {
    const int64_t n = state.range(0);
    double bytes = 0;
    for (auto _ : state) {
        auto lines = makeLines(n);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        PdfPrinter printer(buffer, QPageSize(QPageSize::A4), int(state.range(1)));
        LabelState cursor;
        RunLabelJob(lines, symbology, renderer, sheet(), cursor, printer);
        printer.finish();
        bytes = double(buffer.size());
    }
    finishWith(state, n, bytes);
}

void BM_Gtin13OwnPdf(benchmark::State& state) {
    runOwnPdfJob(
        state, [](int64_t n) { return Gtin13Lines(n); }, gtin13Symbology(), kFixedWidthRenderer);
}

void BM_Code39OwnPdf(benchmark::State& state) {
    runOwnPdfJob(
        state, [](int64_t n) { return Gtin13Lines(n); }, code39Symbology(), kSettableWidthRenderer);
}

void BM_Gtin13Counting(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        Gtin13Lines lines(n);
        CountingPrinter printer;
        LabelState cursor;
        RunLabelJob(lines, gtin13Symbology(), kFixedWidthRenderer, sheet(), cursor, printer);
        benchmark::DoNotOptimize(printer.blackBoxes());
    }
    finishWith(state, n, 0);
}

// A data file of n lines read as a stream onto the counting surface: memory must not follow the file.
void BM_DataFileCounting(benchmark::State& state) {
    const int64_t n = state.range(0);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the data file");
            return;
        }
        QByteArray chunk;
        for (int64_t i = 0; i < n; ++i) {
            chunk += QByteArray::number(4006381000000LL + i % 1000000) + "\r\n";
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    const double before = peakMiB();
    for (auto _ : state) {
        DataFile lines(path);
        CountingPrinter printer;
        LabelState cursor;
        RunLabelJob(lines, gtin13Symbology(), kFixedWidthRenderer, sheet(), cursor, printer);
        benchmark::DoNotOptimize(printer.texts());
    }
    finishWith(state, n, 0);
    state.counters["peak_before_job_MiB"] = before;
}

BENCHMARK(BM_FixedWidthRecording)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FixedWidthPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gtin13Pdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Code39Pdf)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gtin13OwnPdf)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Code39OwnPdf)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Gtin13Counting)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataFileCounting)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("times new roman"), QStringLiteral("Liberation Serif"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
