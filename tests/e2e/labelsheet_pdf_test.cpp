// labelsheet's PDF from separate runs: the same bytes with one thread and with several, run after run, also
// for text that needs fallback faces (each process orders Qt's internal tables anew); a valid file; and PNG
// pages that show what the PDF shows.
#include "support/pdf_probe.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray sheet(const QString& dir, const QString& name, const QStringList& extra, const QByteArray& data) {
    const QString pdf = dir + "/" + name;
    QProcess p;
    p.start(LABELSHEET_EXE,
            QStringList{"--symbology", "code39", "--data", "-", "--labels-per-row", "2", "--rows", "3",
                        "--top", "15", "--left", "10", "--hgap", "5", "--vpitch", "30", "-o", pdf} +
                extra);
    p.write(data);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QFile f(pdf);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Left and right edge, in pixels, of the dark pixels in the band of rows [topMm, bottomMm).
std::pair<int, int> darkExtent(const QImage& image, int dpi, double topMm, double bottomMm) {
    const double px = dpi / 25.4;
    int left = image.width(), right = -1;
    for (int y = int(topMm * px); y < int(bottomMm * px) && y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    return {left, right};
}

} // namespace

// Every output lays text out once, in the front end: a PNG page at 300 dpi and the PDF rendered at 300 dpi
// agree on each text's extent within 2 pixels (separate layouts at each resolution drifted 5 pixels on a
// 16-character line), and on every bar.
TEST(LabelsheetPdf, PngPagesShowTheTextWhereThePdfHasIt) {
    QTemporaryDir dir;
    // One label a row, rows 30 mm apart: bars from 15 mm, text under them.
    const QByteArray data = "ABCDEFGHIJKLMNOP\nHELLO-42\nWWWWWWWWWWWWWWWW\n1.2.3.4\n";
    auto run = [&](const QString& output, const QStringList& extra) {
        QProcess p;
        p.start(LABELSHEET_EXE,
                QStringList{"--symbology", "code39", "--data", "-", "--labels-per-row", "1", "--rows", "4",
                            "--top", "15", "--left", "10", "--vpitch", "30", "-o", dir.filePath(output)} +
                    extra);
        p.write(data);
        p.closeWriteChannel();
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(run("s.pdf", {}));
    ASSERT_TRUE(run("s.png", {"--dpi", "300"}));
    const QImage png = QImage(dir.filePath("s-1.png")).convertToFormat(QImage::Format_Grayscale8);
    const pdfprobe::Raster pdf = pdfprobe::renderPage(dir.filePath("s.pdf"), 1, 300);
    ASSERT_FALSE(png.isNull());
    ASSERT_FALSE(pdf.image.isNull());
    // The two pages may differ by a pixel at their far edges: the PDF's page is given in whole points.
    const int width = std::min(png.width(), pdf.image.width());
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // The text band: below the 10 mm bars of the row.
        const double top = 15 + 30 * row + 10.3, bottom = top + 5.5;
        const auto [pngLeft, pngRight] = darkExtent(png, 300, top, bottom);
        const auto [pdfLeft, pdfRight] = darkExtent(pdf.image, 300, top, bottom);
        ASSERT_GE(pngRight, 0);
        ASSERT_GE(pdfRight, 0);
        EXPECT_LE(std::abs(pngLeft - pdfLeft), 2);
        EXPECT_LE(std::abs(pngRight - pdfRight), 2);
        // The bars: the same pixels within one.
        pdfprobe::Raster pngBars{png.copy(0, int((15 + 30 * row) * 300 / 25.4), width, 100), 300};
        pdfprobe::Raster pdfBars{pdf.image.copy(0, int((15 + 30 * row) * 300 / 25.4), width, 100), 300};
        EXPECT_EQ(pdfprobe::compareMarks(pngBars, pdfBars, 1).unmatched, 0);
    }
}

TEST(LabelsheetPdf, SameBytesEveryRunWhateverTheThreads) {
    QTemporaryDir dir;
    // Latin, Greek, CJK (a fallback face), replacement characters and a tab between plain codes.
    const QByteArray data = "CODE-39\n\xce\x91\xce\x92\xce\x93\n\xe6\x97\xa5\xe6\x9c\xac\n"
                            "\xef\xbf\xbd\xef\xbf\xbdX\nA\tB\n" +
                            QByteArray("12345\n").repeated(20);
    const QByteArray first = sheet(dir.path(), "first.pdf", {}, data);
    ASSERT_FALSE(first.isEmpty());
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(sheet(dir.path(), "one.pdf", {"--threads", "1"}, data) == first);
        EXPECT_TRUE(sheet(dir.path(), "three.pdf", {"--threads", "3"}, data) == first);
    }
    QProcess check;
    check.start("qpdf", {"--check", dir.filePath("first.pdf")});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}
