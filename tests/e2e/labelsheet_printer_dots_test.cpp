// labelsheet on real printers' dots: sheets rasterized as printers fill them (Ghostscript and pdftoppm, no
// anti-aliasing) and read cell by cell by zbarimg, with and without --bar-width-reduction and --snap-dpi; the
// snapped bars measured from the PDF's own coordinates; the calibration page; and the refusals.
#include "support/pdf_probe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

struct Outcome {
    int status = -1;
    QString err;
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(300000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

Outcome labelsheet(const QStringList& args) {
    return run(QStringLiteral(LABELSHEET_EXE), args);
}

bool writeLines(const QString& path, const QStringList& lines) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write((lines.join('\n') + '\n').toUtf8()) > 0;
}

// GS1 check digit: weights 1 and 3 from the left.
QString gtin13With(const QString& first12) {
    int sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += first12[k].digitValue() * (k % 2 ? 3 : 1);
    return first12 + QString::number((10 - sum % 10) % 10);
}

QStringList randomCodes(const QString& symbology, int n, unsigned seed) {
    std::mt19937 random(seed);
    const QString chars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QStringList codes;
    for (int i = 0; i < n; ++i) {
        QString c;
        for (int k = 0; k < (symbology == "gtin13" ? 12 : 6); ++k)
            c += symbology == "gtin13" ? QChar(char16_t(u'0' + random() % 10))
                                       : chars[random() % chars.size()];
        codes << (symbology == "gtin13" ? gtin13With(c) : c);
    }
    return codes;
}

bool toolMissing(const char* tool) {
    return QProcess::execute("sh", {"-c", QStringLiteral("command -v %1 >/dev/null").arg(tool)}) != 0;
}

// Two labels a row, 21 mm apart (the text under a row never reaches the next row's bars).
constexpr double kTop = 10, kLeft = 10, kHgap = 25, kVpitch = 21;
const QStringList kGrid{"--labels-per-row", "2",  "--rows",   "24", "--top",       "10",     "--left", "10",
                        "--hgap",           "25", "--vpitch", "21", "--page-size", "170x520"};

enum class Raster { Ghostscript, Pdftoppm };

// The page as a printer fills it: every dot a mark touches is black, no grey.
QImage rasterize(Raster raster, const QString& pdf, int dpi, const QString& dir) {
    if (raster == Raster::Ghostscript) {
        const QString png = dir + "/gs.png";
        const Outcome r = run("gs", {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pnggray",
                                     QStringLiteral("-r%1").arg(dpi), "-dGraphicsAlphaBits=1",
                                     "-dTextAlphaBits=1", "-sOutputFile=" + png, pdf});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return QImage(png);
    }
    const Outcome r = run("pdftoppm", {"-r", QString::number(dpi), "-gray", "-aa", "no", "-aaVector", "no",
                                       "-singlefile", pdf, dir + "/pp"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return QImage(dir + "/pp.pgm");
}

// How many cells decode to their own line, each cell cropped alone: the left column up to the middle of
// the gap, the right one from there.
int decodedCells(const QImage& page, int dpi, const QStringList& codes, double labelWidthMm,
                 const QString& dir) {
    const double px = dpi / 25.4;
    const double split = kLeft + labelWidthMm + kHgap / 2;
    QStringList crops;
    for (int n = 0; n < codes.size(); ++n) {
        const double top = kTop + (n / 2) * kVpitch;
        const double x1 = n % 2 ? split : 0, x2 = n % 2 ? page.width() / px : split;
        const QRect rect(int(x1 * px), int((top - 3) * px), int((x2 - x1) * px), int(19 * px));
        const QString crop = dir + QStringLiteral("/cell-%1.pgm").arg(n);
        EXPECT_TRUE(page.copy(rect).save(crop, "PGM"));
        crops << crop;
    }
    const std::vector<QStringList> found = pdfprobe::decodeEach(crops);
    int good = 0;
    for (int n = 0; n < codes.size(); ++n)
        good += found[n] == QStringList{codes[n]};
    return good;
}

} // namespace

// The measured failures of today's sheets on printers' dots, and their fixes; both kept.
TEST(LabelsheetPrinterDots, NarrowerAndSnappedBarsScanAfterPrintersFillTheirDots) {
    for (const char* tool : {"gs", "pdftoppm", "zbarimg"})
        ASSERT_FALSE(toolMissing(tool)) << tool << " is missing: scripts/setup.sh installs it";
    QImageReader::setAllocationLimit(256);
    struct Case {
        const char* name;
        const char* symbology;
        QStringList args;
        int dpi;
        double moduleMm; // as drawn: the snapped width is whole 203-dpi dots (2 x 25.4 / 203)
        bool allRead;    // else fewer than all, as today's sheets measured
    } cases[] = {
        {"Code 39 0.25 mm at 300 dpi, today", "code39", {"--line-thickness", "0.25"}, 300, 0.25, false},
        {"Code 39 0.25 mm at 300 dpi, 0.05 narrower",
         "code39",
         {"--line-thickness", "0.25", "--bar-width-reduction", "0.05"},
         300,
         0.25,
         true},
        {"Code 39 0.19 mm at 300 dpi, today", "code39", {"--line-thickness", "0.19"}, 300, 0.19, false},
        {"Code 39 0.19 mm at 300 dpi, 0.05 narrower",
         "code39",
         {"--line-thickness", "0.19", "--bar-width-reduction", "0.05"},
         300,
         0.19,
         true},
        {"GTIN-13 at 203 dpi, today", "gtin13", {}, 203, 0.325, false},
        {"GTIN-13 at 203 dpi, 0.05 narrower", "gtin13", {"--bar-width-reduction", "0.05"}, 203, 0.325, true},
        {"Code 39 2 dots (0.2502 mm) at 203 dpi, today",
         "code39",
         {"--line-thickness", "0.2502"},
         203,
         0.2502,
         false},
        {"Code 39 0.19 mm snapped to 203 dpi, 0.05 narrower",
         "code39",
         {"--line-thickness", "0.19", "--snap-dpi", "203", "--bar-width-reduction", "0.05"},
         203,
         2 * 25.4 / 203,
         true},
        {"Code 39 0.25 mm at 600 dpi, 0.05 narrower",
         "code39",
         {"--line-thickness", "0.25", "--bar-width-reduction", "0.05"},
         600,
         0.25,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QStringList codes = randomCodes(c.symbology, QString(c.symbology) == "gtin13" ? 48 : 40, 14);
        const QString data = dir.filePath("codes.txt"), pdf = dir.filePath("sheet.pdf");
        ASSERT_TRUE(writeLines(data, codes));
        const Outcome r =
            labelsheet(QStringList{"--symbology", c.symbology, "--data", data, "-o", pdf} + kGrid + c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // Code 39 of 6 characters: 16 blocks of 13 modules; GTIN-13 95 modules.
        const double labelWidth = (QString(c.symbology) == "gtin13" ? 95 : 208) * c.moduleMm;
        // Unsnapped bars ("today") are the control: some of them fail in pdftoppm, which fills a dot whose
        // centre the bar covers, as a printer does. Ghostscript fills bar glyphs by that rule too, but from
        // positions it rounds its own way: the control reads there as it happens to.
        for (Raster raster : {Raster::Pdftoppm, Raster::Ghostscript}) {
            SCOPED_TRACE(raster == Raster::Ghostscript ? "Ghostscript" : "pdftoppm");
            const QImage page = rasterize(raster, pdf, c.dpi, dir.path());
            ASSERT_FALSE(page.isNull());
            const int read = decodedCells(page, c.dpi, codes, labelWidth, dir.path());
            if (c.allRead)
                EXPECT_EQ(read, codes.size());
            else if (raster == Raster::Pdftoppm)
                EXPECT_LT(read, codes.size());
        }
    }
}

// With --snap-dpi 300 every bar is a whole number of 300-dpi dots less the reduction, itself whole dots (0.09
// mm is one), its edges a fiftieth of a dot inside the dots it fills.
TEST(LabelsheetPrinterDots, SnappedBarsAreWholeDotsLessTheReductionInThePdf) {
    const double dot = 25.4 / 300;
    struct Case {
        const char* name;
        QStringList args;
        QString line;
        int bars; // from the standards: Code 39 5 bars a character with start and stop, GTIN-13 30 bars
        QString summary;
        int moduleDots;
    } cases[] = {
        {"Code 39 0.25 mm",
         {"--symbology", "code39", "--line-thickness", "0.25"},
         "AB-12",
         7 * 5,
         "module 0.250 mm -> 0.254 mm (3 dots at 300 dpi)",
         3},
        {"Code 39 0.19 mm with offsets",
         {"--symbology", "code39", "--line-thickness", "0.19", "--offset-x", "0.31"},
         "X",
         3 * 5,
         "module 0.190 mm -> 0.169 mm (2 dots at 300 dpi)",
         2},
        {"GTIN-13",
         {"--symbology", "gtin13", "--left", "17.77"},
         "4006381333931",
         30,
         "module 0.325 mm -> 0.339 mm (4 dots at 300 dpi)",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath("codes.txt"), pdf = dir.filePath("sheet.pdf");
        ASSERT_TRUE(writeLines(data, {c.line, c.line}));
        const Outcome r =
            labelsheet(c.args + QStringList{"--data", data, "--labels-per-row", "2", "--hgap", "7.3",
                                            "--snap-dpi", "300", "--bar-width-reduction", "0.09", "-o", pdf});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.summary + ", bars 0.085 mm narrower (1 dot for the 0.090 mm asked)"))
            << r.err.toStdString();

        // Black boxes that touch in one row make one bar (the surface may draw a bar in pieces).
        std::vector<pdfprobe::FilledBox> boxes;
        for (const pdfprobe::FilledBox& b : pdfprobe::filledBoxes(pdf))
            if (b.grey < 0.5)
                boxes.push_back(b);
        std::sort(boxes.begin(), boxes.end(), [](auto& a, auto& b) { return a.x1 < b.x1; });
        std::vector<pdfprobe::FilledBox> bars;
        for (const pdfprobe::FilledBox& b : boxes) {
            if (!bars.empty() && std::fabs(bars.back().x2 - b.x1) < 1e-4 && bars.back().y1 == b.y1)
                bars.back().x2 = b.x2;
            else
                bars.push_back(b);
        }
        ASSERT_EQ(bars.size(), size_t(2 * c.bars));
        for (const pdfprobe::FilledBox& b : bars) {
            // Each edge within a fiftieth of a dot inside a dot boundary, never on it.
            const double left = b.x1 / dot, right = b.x2 / dot;
            EXPECT_GT(left - std::floor(left), 0.01) << b.x1;
            EXPECT_LT(left - std::floor(left), 0.03) << b.x1;
            EXPECT_GT(std::ceil(right) - right, 0.01) << b.x2;
            EXPECT_LT(std::ceil(right) - right, 0.03) << b.x2;
            // Whole modules of whole dots less the one dot of the reduction.
            const int dots = int(std::ceil(right) - std::floor(left));
            EXPECT_EQ((dots + 1) % c.moduleDots, 0) << b.x1;
        }
    }
}

// Snapped bars fill exactly their dots in both renderers at the snapping's resolution, with no reduction:
// every module width that Code 39 allows from 0.19 mm reads in every cell.
TEST(LabelsheetPrinterDots, SnappedBarsReadInEveryRendererWithoutAReduction) {
    for (const char* tool : {"gs", "pdftoppm", "zbarimg"})
        ASSERT_FALSE(toolMissing(tool)) << tool << " is missing: scripts/setup.sh installs it";
    QImageReader::setAllocationLimit(256);
    const QStringList codes = randomCodes("code39", 24, 7);
    for (const int dpi : {203, 300}) {
        for (const char* module : {"0.19", "0.21", "0.25", "0.30"}) {
            SCOPED_TRACE(QStringLiteral("%1 mm at %2 dpi").arg(module).arg(dpi).toStdString());
            QTemporaryDir dir;
            const QString data = dir.filePath("codes.txt"), pdf = dir.filePath("sheet.pdf");
            ASSERT_TRUE(writeLines(data, codes));
            const Outcome r =
                labelsheet(QStringList{"--symbology", "code39", "--data", data, "-o", pdf, "--line-thickness",
                                       module, "--snap-dpi", QString::number(dpi)} +
                           kGrid);
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            const double dot = 25.4 / dpi;
            const double snapped = std::max(1.0, std::round(QString(module).toDouble() / dot)) * dot;
            for (Raster raster : {Raster::Ghostscript, Raster::Pdftoppm}) {
                SCOPED_TRACE(raster == Raster::Ghostscript ? "Ghostscript" : "pdftoppm");
                const QImage page = rasterize(raster, pdf, dpi, dir.path());
                ASSERT_FALSE(page.isNull());
                EXPECT_EQ(decodedCells(page, dpi, codes, 208 * snapped, dir.path()), codes.size());
            }
        }
    }
}

// On a dot grid the ladder steps by whole dots, up to at least one: a 2-dot module at 203 dpi gets 0 and 1.
TEST(LabelsheetPrinterDots, SnappedCalibrationLadderStepsByDots) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cal.pdf");
    const Outcome r = labelsheet({"--symbology", "code39", "--line-thickness", "0.25", "--snap-dpi", "203",
                                  "--calibration", "-o", pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("calibration page: 2 rungs, reductions 0.00 to 0.13 mm"))
        << r.err.toStdString();
    QStringList captions;
    const std::vector<pdfprobe::Word> words = pdfprobe::words(pdf);
    for (size_t k = 0; k + 1 < words.size(); ++k)
        if (words[k].text == "reduction")
            captions << words[k + 1].text;
    EXPECT_EQ(captions, (QStringList{"0.000", "0.125"}));
}

TEST(LabelsheetPrinterDots, CalibrationPageHasRulersCrossAndADecodingLadder) {
    ASSERT_FALSE(toolMissing("zbarimg")) << "zbarimg is missing: scripts/setup.sh installs it";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cal.pdf");
    // A 2 x 4 grid at (30, 40) moved by the offsets: the cross at (31, 38), the rungs in cells 2 to 8.
    const Outcome r = labelsheet({"--symbology", "code39", "--labels-per-row", "2",    "--rows",     "4",
                                  "--top",       "40",     "--left",           "30",   "--hgap",     "20",
                                  "--vpitch",    "45",     "--line-thickness", "0.33", "--offset-x", "1",
                                  "--offset-y",  "-2",     "--calibration",    "-o",   pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("calibration page: 6 rungs, reductions 0.00 to 0.10 mm"))
        << r.err.toStdString();
    ASSERT_EQ(pdfprobe::pageCount(pdf), 1);

    QImageReader::setAllocationLimit(256); // a 600 DPI A4 page is 35 MB of grey
    const pdfprobe::Raster page = pdfprobe::renderPage(pdf, 1, 600);
    ASSERT_FALSE(page.image.isNull());
    // Ruler ticks along the top and the left edge, each at its millimetre; light between them.
    for (int mm : {10, 50, 150}) {
        EXPECT_LT(page.grey(mm, 1), 128) << "top tick " << mm;
        EXPECT_GT(page.grey(mm + 0.5, 1), 128) << "top gap " << mm;
        EXPECT_LT(page.grey(1, mm), 128) << "left tick " << mm;
    }
    // The cross: arms through the origin, both ways.
    for (double d : {-4.0, -2.0, 2.0, 4.0}) {
        EXPECT_LT(page.grey(31 + d, 38), 128) << "horizontal arm " << d;
        EXPECT_LT(page.grey(31, 38 + d), 128) << "vertical arm " << d;
    }

    // Every rung: its caption names the reduction, and the bars under it read as the sample.
    QStringList crops, captions;
    const std::vector<pdfprobe::Word> words = pdfprobe::words(pdf);
    for (size_t k = 0; k < words.size(); ++k) {
        if (words[k].text != "reduction" || k + 1 >= words.size())
            continue;
        captions << words[k + 1].text;
        const double px = 600 / 25.4;
        const QRect rect(int((words[k].xMinMm - 5) * px), int((words[k].yMaxMm) * px),
                         int((208 * 0.33 + 10) * px), int(16 * px));
        const QString crop = dir.filePath(QStringLiteral("rung-%1.pgm").arg(crops.size()));
        ASSERT_TRUE(page.image.copy(rect).save(crop, "PGM"));
        crops << crop;
    }
    EXPECT_EQ(captions, (QStringList{"0.00", "0.02", "0.04", "0.06", "0.08", "0.10"}));
    const std::vector<QStringList> found = pdfprobe::decodeEach(crops);
    for (qsizetype k = 0; k < crops.size(); ++k)
        EXPECT_EQ(found[k], QStringList{"CAL-1234"}) << "rung " << k;
}

// The ladder repeats the first line that makes a valid symbol, and the summary names it: a line printed with
// a warning (a wrong check digit, a character without bars) would read wrong on every rung.
TEST(LabelsheetPrinterDots, CalibrationLadderUsesTheFirstValidLineAndEveryRungReads) {
    ASSERT_FALSE(toolMissing("zbarimg")) << "zbarimg is missing: scripts/setup.sh installs it";
    QImageReader::setAllocationLimit(256);
    struct Case {
        const char* name;
        const char* symbology;
        QStringList lines;
        QString expected; // what every rung reads
        QString said;
    } cases[] = {
        // 8144933364596: its first twelve digits weighted 1 and 3 sum to 107, so its check digit is 3, not 6.
        {"GTIN-13, a wrong check digit first",
         "gtin13",
         {"8144933364596", gtin13With("590123412345")},
         gtin13With("590123412345"),
         "symbol '" + gtin13With("590123412345") + "' from line 2"},
        {"GTIN-13, no valid line",
         "gtin13",
         {"8144933364596", "12345"},
         "4006381333931",
         "symbol '4006381333931' (the sample: no data line makes a valid symbol)"},
        {"Code 39, a character without bars first",
         "code39",
         {"AB~C", "", "ok-7"},
         "OK-7",
         "symbol 'OK-7' from line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath("codes.txt"), pdf = dir.filePath("cal.pdf");
        ASSERT_TRUE(writeLines(data, c.lines));
        ASSERT_NE(c.lines[0], c.expected);
        const Outcome r =
            labelsheet({"--symbology", c.symbology, "--data", data, "--calibration", "-o", pdf});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();

        const pdfprobe::Raster page = pdfprobe::renderPage(pdf, 1, 600);
        ASSERT_FALSE(page.image.isNull());
        QStringList crops;
        for (const pdfprobe::Word& w : pdfprobe::words(pdf)) {
            if (w.text != "reduction")
                continue;
            const double px = 600 / 25.4;
            // The rungs stand one below the other: the crop reaches the page's right edge.
            const QRect rect(int((w.xMinMm - 5) * px), int(w.yMaxMm * px), page.image.width(), int(16 * px));
            const QString crop = dir.filePath(QStringLiteral("rung-%1.pgm").arg(crops.size()));
            ASSERT_TRUE(page.image.copy(rect).save(crop, "PGM"));
            crops << crop;
        }
        ASSERT_GE(crops.size(), 5);
        const std::vector<QStringList> found = pdfprobe::decodeEach(crops);
        for (qsizetype k = 0; k < crops.size(); ++k)
            EXPECT_EQ(found[size_t(k)], QStringList{c.expected}) << "rung " << k;
    }
}

// Bars drawn narrower for a printer's ink spread look thinner on screen than on paper: PNG pages say so.
TEST(LabelsheetPrinterDots, PngPagesWithAReductionWarnThatTheyAreNoPreview) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    ASSERT_TRUE(writeLines(data, {"ABC"}));
    const QString warning =
        "warning: the bars are drawn 0.050 mm narrower for a printer that widens them: on "
        "screen these PNG pages show them thinner than paper will";
    const struct {
        const char* name;
        QString output;
        QStringList args;
        bool warns;
    } cases[] = {
        {"PNG with a reduction", "out.png", {"--bar-width-reduction", "0.05"}, true},
        {"PNG without", "out.png", {}, false},
        {"PDF with a reduction", "out.pdf", {"--bar-width-reduction", "0.05"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = labelsheet(
            QStringList{"--symbology", "code39", "--data", data, "-o", dir.filePath(c.output)} + c.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.err.contains(warning), c.warns) << r.err.toStdString();
    }
}

// A narrow bar keeps at least a quarter of its module; the dot options' misuse ends as a usage error; --check
// names what a printer of a given resolution would do.
TEST(LabelsheetPrinterDots, RefusalsAndCheckFindings) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    ASSERT_TRUE(writeLines(data, {"ABC"}));
    struct Case {
        const char* name;
        QStringList args;
        int status;
        QString said; // on standard error
    } cases[] = {
        {"0.75 of a 0.25 mm module is the most",
         {"--line-thickness", "0.25", "--bar-width-reduction", "0.19"},
         2,
         "less than a quarter of the 0.250 mm module (at most 0.188 mm); a module of 0.254 mm holds it"},
        {"GTIN-13's 0.325 mm too",
         {"--symbology", "gtin13", "--bar-width-reduction", "0.25"},
         2,
         "less than a quarter of the 0.325 mm module"},
        {"the snapped module counts",
         {"--line-thickness", "0.19", "--snap-dpi", "300", "--bar-width-reduction", "0.13"},
         2,
         "less than a quarter of the 0.169 mm module (at most 0.127 mm); a module of 0.254 mm (3 dots at 300 "
         "dpi) holds it"},
        {"negative", {"--bar-width-reduction", "-0.01"}, 2, "--bar-width-reduction must be from 0"},
        {"printer without a queue", {"--snap-dpi", "printer"}, 2, "--snap-dpi printer needs --printer NAME"},
        {"not a resolution", {"--snap-dpi", "0"}, 2, "--snap-dpi: 0 is outside"},
        {"--printer-dpi without --check",
         {"--printer-dpi", "300"},
         2,
         "--printer-dpi applies to --check only"},
        {"module between dots, with the two nearest",
         {"--check", "--line-thickness", "0.25", "--printer-dpi", "300"},
         1,
         "module 0.250 mm is 2.95 dots at 300 dpi, so bars print unevenly: 0.169 mm (2 dots) or 0.254 mm (3 "
         "dots) fit the printer's dots. The printer fills whole dots, so bars vary by a dot from one to the "
         "next and labels may scan as another number: --snap-dpi 300 makes the module 0.254 mm (3 dots)"},
        // The 203 dpi office printer: 0.325 mm is 2.60 dots, 3 dots the nearest.
        {"GTIN-13 at 203 dpi",
         {"--check", "--symbology", "gtin13", "--printer-dpi", "203"},
         1,
         "module 0.325 mm is 2.60 dots at 203 dpi, so bars print unevenly: 0.250 mm (2 dots) or 0.375 mm (3 "
         "dots) fit the printer's dots. The printer fills whole dots, so bars vary by a dot from one to the "
         "next and labels may scan as another number: --snap-dpi 203 makes the module 0.375 mm (3 dots)"},
        {"snapped below Code 39's smallest",
         {"--check", "--line-thickness", "0.19", "--snap-dpi", "300"},
         1,
         "(0.190 mm snapped to 2 dots at 300 dpi) is below Code 39's 0.19 mm"},
        {"reduction past a dot",
         {"--check", "--line-thickness", "0.254", "--printer-dpi", "300", "--bar-width-reduction", "0.09"},
         1,
         "bar width reduction 0.090 mm is more than one dot at 300 dpi (0.085 mm)"},
        {"two dots off on the dot grid, as a calibration proposes for a printer spreading two",
         {"--check", "--line-thickness", "0.375", "--snap-dpi", "203", "--bar-width-reduction", "0.25"},
         0,
         "check: no defect found"},
        {"a whole number of dots is sound",
         {"--check", "--line-thickness", "0.254", "--printer-dpi", "300"},
         0,
         "check: no defect found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = c.args;
        if (!args.contains("--symbology"))
            args << "--symbology"
                 << "code39";
        args << "--data" << data << "--left"
             << "20";
        if (!args.contains("--check"))
            args << "-o" << dir.filePath("out.pdf");
        const Outcome r = labelsheet(args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("out.pdf")) && c.status != 0);
    }
}
