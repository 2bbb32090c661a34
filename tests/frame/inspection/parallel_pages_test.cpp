// A print run composed in batches of pages: the PDF, the counts, the notes and the layout's defects are
// those of the label-by-label job, for any number of threads, and a failure on a later page ends the run as
// it ends that job.
#include "apps/labelsheet/batch_plan.h"
#include "frame/core/errors.h"
#include "frame/inspection/parallel_pages.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "support/fixed_width_symbology.h"
#include "support/pdf_probe.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

// The plan's symbology, failing with Overflow as it composes `failing` (what a coordinate past the float
// range raises).
class FailingAt final : public Symbology {
public:
    FailingAt(const Symbology& inner, QString failing) : inner_(inner), failing_(std::move(failing)) {}
    const SymbologyFacts& facts() const override { return inner_.facts(); }
    std::optional<QString> skipReason(const QString& line) const override { return inner_.skipReason(line); }
    QStringList textWarnings(const QString& text) const override { return inner_.textWarnings(text); }
    std::optional<QString> filterLine(const QString& line) const override { return inner_.filterLine(line); }
    void composeLabel(const QString& text, LabelContext& ctx) const override {
        if (text == failing_)
            throw RuntimeError::overflow();
        inner_.composeLabel(text, ctx);
    }
    int symbolModules(const QString& text) const override { return inner_.symbolModules(text); }
    LineReading read(const QString& line) const override { return inner_.read(line); }

private:
    const Symbology& inner_;
    QString failing_;
};

struct Outcome {
    QByteArray pdf;
    BatchSummary summary;
    QStringList notes;   // "line: message"
    QStringList defects; // "kind count message labels"
    QString failure;     // "number description", empty for none
};

// The run as labelsheet makes it: `threads` 0 for the label-by-label job on one PDF thread.
Outcome run(const BatchPlan& plan, const QStringList& lines, int threads) {
    Outcome o;
    QBuffer buffer(&o.pdf);
    buffer.open(QIODevice::WriteOnly);
    PdfPrinter pdf(buffer, QPageSize(QPageSize::A4), threads == 0 ? 1 : threads);
    LayoutInspection inspection(plan, QSizeF(210, 297), &pdf);
    ListLines source(lines);
    auto onNote = [&](const LineNote& n) {
        o.notes << QStringLiteral("%1: %2").arg(n.lineNumber).arg(n.message);
    };
    try {
        if (threads == 0) {
            BatchPlan inspected = plan;
            inspected.job = inspection.hooked(plan.job);
            o.summary = runBatchJob(inspected, source, inspection.surface(), onNote);
        } else {
            PageBatchOptions options;
            options.threads = threads;
            o.summary = runBatchJobInPageBatches(plan, source, pdf, inspection, options, onNote);
        }
        pdf.finish();
    } catch (const RuntimeError& e) {
        o.failure = QStringLiteral("%1 %2").arg(e.number()).arg(e.description());
        pdf.abort();
        o.pdf.clear();
    }
    for (const LayoutDefect& d : inspection.defects())
        o.defects << QStringLiteral("%1 %2 %3 %4").arg(int(d.kind)).arg(d.count).arg(d.message, d.labels);
    return o;
}

BatchPlan planFor(const QStringList& args) {
    const ParsedCommandLine parsed =
        parseBatchCommandLine(QStringList{"labelsheet", "--data", "d", "-o", "x.pdf"} + args);
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.text.toStdString();
    return makeBatchPlan(parsed.options, std::nullopt);
}

QStringList gtinLines(int n) {
    QStringList lines;
    for (int k = 0; k < n; ++k) {
        const QString twelve = QStringLiteral("400638%1").arg(k, 6, 10, QLatin1Char('0'));
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += twelve[i].digitValue() * (i % 2 ? 3 : 1);
        lines << twelve + QString::number((10 - sum % 10) % 10);
    }
    return lines;
}

} // namespace

TEST(ParallelPages, TheLabelByLabelJobsPdfAndFindingsForAnyNumberOfThreads) {
    // Code 39 lines in several faces: Latin, then Greek, then scripts of fallback faces (Samaritan, a
    // combining mark on katakana, Arabic) first met on later pages, so batches composed ahead meet faces and
    // glyphs the document did not know yet; a blank line, one Code 39 reads with warnings.
    QStringList code39;
    for (int k = 0; k < 700; ++k) {
        if (k == 300)
            code39 << QString::fromUtf8("\xce\x91\xce\x92\xce\x93");
        else if (k == 450)
            code39 << QString::fromUcs4(U"\u0813\u2038K\u03EC\u30BB\u0304\uFB74\u00DD\u4E64");
        else if (k == 520)
            code39 << QString();
        else if (k == 610)
            code39 << QStringLiteral("lower %1").arg(k);
        else
            code39 << QStringLiteral("CODE-%1").arg(k);
    }
    const QStringList gtin = gtinLines(1500) + QStringList{"4006381333932", "12"} + gtinLines(300);
    const struct Case {
        const char* what;
        QStringList args;
        QStringList lines;
        int faces = 1; // text faces the PDF embeds, beside its bar font
    } cases[] = {
        {"GTIN-13, 3 x 8, many batches",
         {"--symbology", "gtin13", "--labels-per-row", "3", "--rows", "8"},
         gtin},
        {"GTIN-13 from a partly used sheet, two copies, rows running past the page",
         {"--symbology", "gtin13", "--labels-per-row", "3", "--rows", "10", "--start", "5", "--copies", "2"},
         gtin},
        {"Code 39 in several faces", {"--symbology", "code39"}, code39, 3},
        {"Code 39 on a sheet, each symbol centred in its label",
         {"--symbology", "code39", "--grid", "2x4", "--label", "99.1x67.7", "--pitch", "101.6x67.7"},
         code39,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchPlan plan = planFor(c.args);
        const Outcome one = run(plan, c.lines, 0);
        ASSERT_TRUE(one.failure.isEmpty()) << one.failure.toStdString();
        ASSERT_GT(one.summary.pages, 2);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(one.pdf);
        file.close();
        EXPECT_EQ(pdfprobe::fonts(file.fileName()).size(), c.faces + 1)
            << pdfprobe::fonts(file.fileName()).join(", ").toStdString();
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            const Outcome batched = run(plan, c.lines, threads);
            EXPECT_TRUE(batched.pdf == one.pdf);
            EXPECT_EQ(batched.summary.labels, one.summary.labels);
            EXPECT_EQ(batched.summary.pages, one.summary.pages);
            EXPECT_EQ(batched.summary.warnings, one.summary.warnings);
            EXPECT_EQ(batched.notes, one.notes);
            EXPECT_EQ(batched.defects, one.defects);
        }
    }
}

TEST(ParallelPages, AFailureOnALaterPageEndsTheRunAsTheLabelByLabelJobDoes) {
    const BatchPlan plain = planFor({"--symbology", "gtin13", "--labels-per-row", "3", "--rows", "8"});
    const QStringList lines = gtinLines(2000);
    // Label 1234 is on page 52, many batches after the first; composed ahead, on another thread.
    for (const int failingLine : {1234, 1, 2000}) {
        SCOPED_TRACE(failingLine);
        const FailingAt failing(*plain.symbology, lines[failingLine - 1]);
        BatchPlan plan = plain;
        plan.symbology = &failing;
        const Outcome one = run(plan, lines, 0);
        EXPECT_EQ(one.failure, QStringLiteral("6 Overflow")); // Overflow is error 6
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            const Outcome batched = run(plan, lines, threads);
            EXPECT_EQ(batched.failure, one.failure);
            EXPECT_TRUE(batched.pdf.isEmpty());
        }
    }
}
