// labelsheet's own PDF writer at its limits: boxes far larger than the page, compression threads that cannot
// start or cannot work, and a file that would outgrow its five-byte cross-reference offsets.
#include "code39/code39_symbology.h"
#include "frame/core/errors.h"
#include "frame/job/print_job.h"
#include "frame/printing/fonts.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "frame/settings/app_profile.h"
#include "support/fixed_width_symbology.h"
#include "support/pdf_probe.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <system_error>
#include <thread>

namespace {

// Three pages of Code 39 labels through the shared job.
void labels(Printer& p) {
    Module1::SettingsRecord s;
    s.LabelsPerRow = 2;
    s.TotalRows = 4;
    s.TopMargin = 12;
    s.LeftMargin = 9;
    s.HorizontalSpace = 5;
    s.VerticalSpace = 30;
    s.LineThickness = 0.25f;
    QStringList lines;
    for (int k = 0; k < 24; ++k)
        lines << QStringLiteral("CODE-%1").arg(k);
    ListLines source(lines);
    LabelState state;
    RunLabelJob(source, code39Symbology(), kSettableWidthRenderer, s, state, p);
}

// The document's bytes, drawn on `threads` threads within `limits`.
QByteArray written(int threads, const PdfWriterLimits& limits = {}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfPrinter p(buffer, QPageSize(QPageSize::A4), threads, 0, limits);
    labels(p);
    p.finish();
    return buffer.data();
}

class PdfPrinterLimits : public ::testing::Test {
protected:
    void SetUp() override { installFontSubstitutions(); }
};

} // namespace

TEST_F(PdfPrinterLimits, BoxesFarBeyondThePageAreCutToIt) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("huge.pdf");
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        PdfPrinter p(file, QPageSize(QPageSize::A4), 1);
        // A module of 2e7 mm from the left edge, one of 1e7 mm starting 1e7 mm left of the page, one that
        // starts on the page and runs 3e38 mm on, and a small one that shows the rest is kept.
        p.Line(0, 20, 2e7f, 30, kBlack);
        p.Line(-1e7f, 40, 0.5e7f, 50, kBlack);
        p.Line(100, 60, 3e38f, 70, kBlack);
        p.Line(-1e30f, 80, 3e38f, 90, kBlack);
        p.Line(20, 100, 20.5f, 110, kBlack);
        p.finish();
    }
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", pdf});
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAll().toStdString();
    EXPECT_FALSE(pdfprobe::inflatedStreams(pdf).contains("-2147483648"));

    // Each box as the page shows it: cut at the edges of the page (A4, 210 mm wide), never mirrored or
    // lost.
    const std::vector<pdfprobe::FilledBox> boxes = pdfprobe::filledBoxes(pdf);
    const double right = 210;
    const double expected[][4] = {{0, 20, right, 30},
                                  {0, 40, right, 50},
                                  {100, 60, right, 70},
                                  {0, 80, right, 90},
                                  {20, 100, 20.5, 110}};
    ASSERT_EQ(boxes.size(), std::size(expected));
    for (size_t k = 0; k < boxes.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(boxes[k].x1, expected[k][0], 0.01);
        EXPECT_NEAR(boxes[k].y1, expected[k][1], 0.01);
        EXPECT_NEAR(boxes[k].x2, expected[k][2], 0.01);
        EXPECT_NEAR(boxes[k].y2, expected[k][3], 0.01);
    }
    const pdfprobe::Raster page = pdfprobe::renderPage(pdf, 1, 72);
    ASSERT_FALSE(page.image.isNull());
    for (const double y : {25.0, 45.0, 85.0}) {
        EXPECT_EQ(page.grey(2, y), 0) << y;
        EXPECT_EQ(page.grey(208, y), 0) << y;
    }
    EXPECT_EQ(page.grey(90, 65), 255);
    EXPECT_EQ(page.grey(208, 65), 0);
}

TEST_F(PdfPrinterLimits, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
    const QByteArray one = written(1);
    ASSERT_GT(one.size(), 1000);
    // The system refuses the first thread, the fourth, or the last of 16: the same bytes, no abort.
    for (const int refused : {0, 3, 15}) {
        PdfWriterLimits limits;
        limits.beforeThreadStart = [refused](int k) {
            if (k >= refused)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        EXPECT_TRUE(written(16, limits) == one) << "refused from thread " << refused;
    }
}

TEST_F(PdfPrinterLimits, OneThreadPerCoreTheProcessMayUse) {
    // Pinned to one core, or to two: as many compression threads (one alone works inline, starting none).
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "needs two cores";
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET(c, &all))
            cores.push_back(c);
    for (const size_t pinned : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(pinned);
        // A thread of its own, so the test's thread keeps its cores whatever happens.
        int started = 0;
        QByteArray bytes;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t k = 0; k < pinned; ++k)
                CPU_SET(cores[k], &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                return;
            PdfWriterLimits limits;
            limits.beforeThreadStart = [&](int) { ++started; };
            bytes = written(0, limits);
        }).join();
        EXPECT_EQ(started, pinned == 1 ? 0 : int(pinned));
        EXPECT_TRUE(bytes == written(1));
    }
}

TEST_F(PdfPrinterLimits, AWorkerOutOfMemoryFailsTheDocument) {
    PdfWriterLimits limits;
    limits.onWorkerStart = [](int) { throw std::bad_alloc(); };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfPrinter p(buffer, QPageSize(QPageSize::A4), 4, 0, limits);
    EXPECT_THROW(
        {
            labels(p);
            p.finish();
        },
        std::bad_alloc);
    p.abort();
}

TEST_F(PdfPrinterLimits, NoByteBeyondTheCrossReferenceLimit) {
    const QByteArray whole = written(2);
    // A limit of exactly the file's size lets it through; one byte less refuses it, with the limit named,
    // and nothing lies beyond the limit.
    PdfWriterLimits limits;
    limits.maxFileBytes = whole.size();
    EXPECT_TRUE(written(2, limits) == whole);
    for (const qint64 limit : {qint64(whole.size() - 1), qint64(whole.size() / 2)}) {
        SCOPED_TRACE(limit);
        limits.maxFileBytes = limit;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        PdfPrinter p(buffer, QPageSize(QPageSize::A4), 2, 0, limits);
        try {
            labels(p);
            p.finish();
            FAIL() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::PrinterError);
            EXPECT_EQ(e.description(),
                      QStringLiteral("Printer error: cannot write the PDF: it would pass %1 bytes, the most "
                                     "its cross-reference stream can address; print the "
                                     "labels in several files")
                          .arg(limit));
        }
        p.abort();
        EXPECT_LE(buffer.size(), limit);
    }
    // The real limit: offsets of five bytes in the cross-reference stream.
    EXPECT_EQ(PdfWriterLimits().maxFileBytes, (qint64(1) << 40) - 1);
}
