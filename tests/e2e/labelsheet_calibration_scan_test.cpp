// labelsheet --measure-calibration against simulated printers and scanners: the calibration page rasterized
// without anti-aliasing at the printer's resolution, shifted and widened by whole dots, then scanned turned,
// blurred and noisy at another resolution; the measurement must recover the shift and the gain, and sheets
// printed with the options it proposes must read through the same printer.
#include "support/pdf_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace {

struct Outcome {
    int status = -1;
    QString out, err;
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(300000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

Outcome labelsheet(const QStringList& args) {
    return run(QStringLiteral(LABELSHEET_EXE), args);
}

bool toolMissing(const char* tool) {
    return QProcess::execute("sh", {"-c", QStringLiteral("command -v %1 >/dev/null").arg(tool)}) != 0;
}

constexpr double kPageW = 150, kPageH = 170;
const QString kPage = QStringLiteral("150x170");

double mmToDots(double mm, int dpi) {
    return mm * dpi / 25.4;
}

enum class Raster { Pdftoppm, Ghostscript };

// A printer of `dpi`: every dot black or white (no anti-aliasing), the page moved by whole dots and every
// black dot spread by `gainDots` (half left and up, half right and down, the odd one right and down).
struct SimulatedPrinter {
    int dpi;
    double shiftXMm, shiftYMm;
    int gainDots;
    Raster raster = Raster::Pdftoppm;

    int shiftXDots() const { return int(std::lround(mmToDots(shiftXMm, dpi))); }
    int shiftYDots() const { return int(std::lround(mmToDots(shiftYMm, dpi))); }
    // The shift it really prints, in whole dots.
    double trueShiftXMm() const { return shiftXDots() * 25.4 / dpi; }
    double trueShiftYMm() const { return shiftYDots() * 25.4 / dpi; }

    QImage print(const QString& pdf, const QString& dir) const {
        QImage page;
        if (raster == Raster::Pdftoppm) {
            const Outcome r = run("pdftoppm", {"-r", QString::number(dpi), "-gray", "-aa", "no", "-aaVector",
                                               "no", "-singlefile", pdf, dir + "/printed"});
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            page = QImage(dir + "/printed.pgm");
        } else {
            const Outcome r = run("gs", {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pnggray",
                                         QStringLiteral("-r%1").arg(dpi), "-dGraphicsAlphaBits=1",
                                         "-dTextAlphaBits=1", "-sOutputFile=" + dir + "/printed.png", pdf});
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            page = QImage(dir + "/printed.png");
        }
        page = page.convertToFormat(QImage::Format_Grayscale8);
        const int w = page.width(), h = page.height();
        const int before = gainDots / 2, after = gainDots - before;
        QImage out(w, h, QImage::Format_Grayscale8);
        out.fill(255);
        for (int y = 0; y < h; ++y) {
            const int sy = y - shiftYDots();
            if (sy < 0 || sy >= h)
                continue;
            const uchar* in = page.constScanLine(sy);
            for (int x = 0; x < w; ++x) {
                const int sx = x - shiftXDots();
                if (sx < 0 || sx >= w || in[sx] >= 128)
                    continue;
                for (int dy = -before; dy <= after; ++dy) {
                    if (y + dy < 0 || y + dy >= h)
                        continue;
                    uchar* o = out.scanLine(y + dy);
                    for (int dx = -before; dx <= after; ++dx)
                        if (x + dx >= 0 && x + dx < w)
                            o[x + dx] = 0;
                }
            }
        }
        return out;
    }
};

// A scanner of `dpi` with the paper turned about its top-left corner, which lies at `paperAtMm` from the
// scan's corner (on a dark background when `dark`, else on a white lid); blur and noise in scan pixels.
struct SimulatedScanner {
    int dpi;
    double turnDegrees;
    double blurPx;
    double noise; // standard deviation, grey levels
    bool dark = false;
    double paperAtMm = 0;

    QImage scan(const QImage& printed, int printerDpi) const {
        const double margin = dark ? paperAtMm + 6 : 0;
        const int w = int(mmToDots(kPageW + margin, dpi)), h = int(mmToDots(kPageH + margin, dpi));
        const double c = std::cos(turnDegrees * M_PI / 180), s = std::sin(turnDegrees * M_PI / 180);
        const double toPrinter = double(printerDpi) / dpi;
        const double corner = mmToDots(dark ? paperAtMm : 0, dpi);
        std::vector<float> grey(size_t(w) * size_t(h));
        constexpr int kSub = 3; // samples a side in each scan pixel
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int j = 0; j < kSub; ++j)
                    for (int i = 0; i < kSub; ++i) {
                        const double u = x + (i + 0.5) / kSub - corner, v = y + (j + 0.5) / kSub - corner;
                        // Scan to paper: the paper is turned by +turn in the scan.
                        const double px = (c * u + s * v) * toPrinter, py = (-s * u + c * v) * toPrinter;
                        const int ix = int(std::floor(px)), iy = int(std::floor(py));
                        if (ix < 0 || iy < 0 || ix >= printed.width() || iy >= printed.height())
                            sum += dark ? 40 : 250;
                        else
                            sum += printed.constScanLine(iy)[ix] ? 250 : 15; // paper and ink as scanned
                    }
                grey[size_t(y) * w + x] = float(sum / (kSub * kSub));
            }
        if (blurPx > 0) {
            const int r = int(std::ceil(3 * blurPx));
            std::vector<float> kernel;
            float total = 0;
            for (int k = -r; k <= r; ++k)
                total += kernel.emplace_back(float(std::exp(-k * k / (2 * blurPx * blurPx))));
            for (float& k : kernel)
                k /= total;
            std::vector<float> tmp(grey.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float a = 0;
                    for (int k = -r; k <= r; ++k)
                        a += kernel[size_t(k + r)] * grey[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
                    tmp[size_t(y) * w + x] = a;
                }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float a = 0;
                    for (int k = -r; k <= r; ++k)
                        a += kernel[size_t(k + r)] * tmp[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
                    grey[size_t(y) * w + x] = a;
                }
        }
        std::mt19937 random(unsigned(dpi * 7 + blurPx * 100));
        std::normal_distribution<float> jitter(0, float(noise));
        QImage out(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            uchar* o = out.scanLine(y);
            for (int x = 0; x < w; ++x)
                o[x] = uchar(std::clamp(std::lround(grey[size_t(y) * w + x] + jitter(random)), 0L, 255L));
        }
        return out;
    }
};

// The bars of the page's gain patch as printed, counted dot by dot along the middle of its band: their mean
// width less the width drawn (0.5 mm in whole dots), in dots.
double printedPatchGainDots(const QImage& printed, const SimulatedPrinter& printer) {
    const int dpi = printer.dpi;
    const int y = int(mmToDots(kPageH - 12.5, dpi)) + printer.shiftYDots();
    const int x1 = int(mmToDots(51, dpi)) + printer.shiftXDots(),
              x2 = int(mmToDots(67, dpi)) + printer.shiftXDots();
    const uchar* line = printed.constScanLine(y);
    int runs = 0, black = 0;
    for (int x = x1; x < x2; ++x) {
        black += line[x] == 0;
        runs += line[x] == 0 && line[x - 1] != 0;
    }
    EXPECT_EQ(runs, 10) << "the patch's ten bars";
    return double(black) / std::max(runs, 1) - std::lround(mmToDots(0.5, dpi));
}

struct Measured {
    double offsetX = NAN, offsetY = NAN; // the options proposed
    double reduction = NAN;
    int snapDpi = 0;
    double printedShiftX = NAN, printedShiftY = NAN; // from the report's offset line
    double gainDots = NAN;
    QString options, report;
};

Measured measure(const QString& scanPng, const QStringList& extra = {}) {
    const Outcome r = labelsheet(QStringList{"--measure-calibration", scanPng} + extra);
    Measured m;
    m.report = r.out + r.err;
    EXPECT_EQ(r.status, 0) << m.report.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    m.options = lines.last();
    const QRegularExpressionMatch o =
        QRegularExpression(
            R"(^--offset-x (-?[0-9.]+) --offset-y (-?[0-9.]+) --bar-width-reduction ([0-9.]+)(?: --snap-dpi ([0-9]+))?$)")
            .match(m.options);
    EXPECT_TRUE(o.hasMatch()) << m.options.toStdString();
    m.offsetX = o.captured(1).toDouble(), m.offsetY = o.captured(2).toDouble();
    m.reduction = o.captured(3).toDouble(), m.snapDpi = o.captured(4).toInt();
    const QRegularExpressionMatch shift =
        QRegularExpression(R"(([0-9.]+) mm (left|right) and ([0-9.]+) mm (up|down) of where it was drawn)")
            .match(r.out);
    EXPECT_TRUE(shift.hasMatch()) << r.out.toStdString();
    m.printedShiftX = shift.captured(1).toDouble() * (shift.captured(2) == "left" ? -1 : 1);
    m.printedShiftY = shift.captured(3).toDouble() * (shift.captured(4) == "up" ? -1 : 1);
    const QRegularExpressionMatch gain =
        QRegularExpression(R"(([0-9.]+) mm (wider|narrower) than drawn \((-?[0-9.]+) dots)").match(r.out);
    if (gain.hasMatch())
        m.gainDots = gain.captured(3).toDouble();
    return m;
}

QStringList randomCode39(int n, unsigned seed) {
    std::mt19937 random(seed);
    const QString chars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QStringList codes;
    for (int i = 0; i < n; ++i) {
        QString c;
        for (int k = 0; k < 6; ++k)
            c += chars[random() % chars.size()];
        codes << c;
    }
    return codes;
}

// The calibration page's grid: 2 x 4 cells, so the ladder stands in the grid beside the cross.
const QStringList kCalibrationGrid{"--labels-per-row", "2",  "--rows", "4",  "--top",    "30",
                                   "--left",           "25", "--hgap", "12", "--vpitch", "26",
                                   "--page-size",      kPage};
// The data sheet printed with the proposed options: a column of 8 labels of 6 Code 39 characters.
constexpr double kSheetTop = 15, kSheetLeft = 10, kSheetVpitch = 18;
constexpr int kSheetLabels = 8;

// Prints the sheet through the printer and reads each cell where the grid puts it on the paper.
int readableLabels(const SimulatedPrinter& printer, const QStringList& options, double moduleMm,
                   const QString& dir) {
    const QStringList codes = randomCode39(kSheetLabels, 3);
    QFile data(dir + "/codes.txt");
    EXPECT_TRUE(data.open(QIODevice::WriteOnly));
    data.write((codes.join('\n') + '\n').toUtf8());
    data.close();
    const QString pdf = dir + "/sheet.pdf";
    const Outcome r =
        labelsheet(QStringList{"--symbology", "code39", "--data", data.fileName(), "--line-thickness",
                               QString::number(moduleMm), "--rows", QString::number(kSheetLabels), "--top",
                               QString::number(kSheetTop), "--left", QString::number(kSheetLeft), "--vpitch",
                               QString::number(kSheetVpitch), "--page-size", kPage, "-o", pdf} +
                   options);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    if (r.status != 0)
        return 0;
    const QImage printed = printer.print(pdf, dir);
    const double px = printer.dpi / 25.4;
    // Code 39 of 6 characters with the start and stop: 208 modules.
    const double width = 208 * moduleMm;
    QStringList crops;
    for (int n = 0; n < codes.size(); ++n) {
        const double top = kSheetTop + n * kSheetVpitch;
        const QRect rect(0, int((top - 2) * px), printed.width(), int(16 * px));
        const QString crop = dir + QStringLiteral("/cell-%1.pgm").arg(n);
        EXPECT_TRUE(printed.copy(rect).save(crop, "PGM"));
        crops << crop;
    }
    EXPECT_LT(kSheetLeft + width, kPageW);
    const std::vector<QStringList> found = pdfprobe::decodeEach(crops);
    int good = 0;
    for (int n = 0; n < codes.size(); ++n)
        good += found[size_t(n)] == QStringList{codes[n]};
    return good;
}

} // namespace

TEST(LabelsheetCalibrationScan, MeasuresShiftAndGainOfSimulatedPrintersAndItsOptionsMakeUpForThem) {
    for (const char* tool : {"gs", "pdftoppm", "zbarimg"})
        ASSERT_FALSE(toolMissing(tool)) << tool << " is missing: scripts/setup.sh installs it";
    QImageReader::setAllocationLimit(512);
    struct Case {
        const char* name;
        SimulatedPrinter printer;
        SimulatedScanner scanner;
        QStringList pageOffsets; // the offsets the calibration page was printed with
        double moduleMm;         // of the sheet printed with the proposed options
    } cases[] = {
        {"203 dpi, 2 dots, scanned at 150 blurred by 2 pixels, noisy",
         {203, -2.6, 2.9, 2},
         {150, 1.0, 2.0, 14},
         {},
         0.625},
        {"600 dpi, 1 dot, 2.9 mm, scanned at 150 blurred",
         {600, 2.9, -2.9, 1},
         {150, -1.0, 2.2, 12},
         {},
         0.254},
        {"300 dpi, no gain, scanned at 150 on a dark lid, noisy",
         {300, 0.3, 0.2, 0},
         {150, 0.9, 1.8, 16, true, 3},
         {},
         0.254},
        {"300 dpi, 1 dot, scanned at 300", {300, 1.2, -0.7, 1}, {300, 0.3, 0.8, 6}, {}, 0.254},
        {"203 dpi, 2 dots, 3 mm, scanned at 150 turned 1 degree",
         {203, 3.0, 2.5, 2},
         {150, -1.0, 1.0, 8},
         {},
         0.625},
        {"600 dpi, no gain, scanned at 600 and blurred", {600, -2.0, 1.0, 0}, {600, 0.5, 1.5, 5}, {}, 0.254},
        {"300 dpi, 2 dots, -3 mm, page printed with offsets, scanned at 200",
         {300, -3.0, -3.0, 2},
         {200, 1.0, 1.0, 8},
         {"--offset-x", "1", "--offset-y", "-0.5"},
         0.42},
        {"203 dpi, 1 dot, scanned at 600 on a dark lid",
         {203, 0.5, -1.5, 1},
         {600, -0.4, 1.2, 6, true, 4},
         {},
         0.375},
        {"600 dpi, 2 dots, scanned at 150", {600, 2.5, -2.5, 2}, {150, 0.8, 1.2, 8}, {}, 0.254},
        {"300 dpi in Ghostscript, 1 dot, scanned at 150",
         {300, -0.8, 2.2, 1, Raster::Ghostscript},
         {150, -0.6, 0.9, 6},
         {},
         0.254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("cal.pdf"), scanPng = dir.filePath("scan.png");
        const QString snap = QString::number(c.printer.dpi);
        const Outcome r =
            labelsheet(QStringList{"--symbology", "code39", "--calibration", "--snap-dpi", snap, "-o", pdf} +
                       kCalibrationGrid + c.pageOffsets);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QImage printed = c.printer.print(pdf, dir.path());
        ASSERT_FALSE(printed.isNull());
        const double gainDots = printedPatchGainDots(printed, c.printer);
        const QImage scan = c.scanner.scan(printed, c.printer.dpi);
        // Seen from the back, whatever printer and scanner: said as such, not as a page out of focus.
        const QString mirroredPng = dir.filePath("mirrored.png");
        ASSERT_TRUE(scan.mirrored(true, false).save(mirroredPng));
        const Outcome mirrored = labelsheet({"--measure-calibration", mirroredPng});
        EXPECT_EQ(mirrored.status, 1);
        EXPECT_EQ(mirrored.err, "labelsheet: the scan shows the page mirrored\n");
        ASSERT_TRUE(scan.save(scanPng));

        const Measured m = measure(scanPng);
        SCOPED_TRACE(m.report.toStdString());
        EXPECT_NEAR(m.printedShiftX, c.printer.trueShiftXMm(), 0.2);
        EXPECT_NEAR(m.printedShiftY, c.printer.trueShiftYMm(), 0.2);
        EXPECT_NEAR(m.gainDots, gainDots, 0.5);
        // The page's own offsets are in where it drew the cross: the options undo the printer's shift alone.
        EXPECT_NEAR(m.offsetX, -c.printer.trueShiftXMm(), 0.2);
        EXPECT_NEAR(m.offsetY, -c.printer.trueShiftYMm(), 0.2);
        EXPECT_EQ(m.snapDpi, c.printer.dpi);
        EXPECT_NEAR(m.reduction / (25.4 / c.printer.dpi), std::round(gainDots), 0.01) << "whole dots";

        const QStringList proposed = m.options.split(' ');
        EXPECT_EQ(readableLabels(c.printer, proposed, c.moduleMm, dir.path()), kSheetLabels);

        // The page printed again with the proposed options puts its cross where the grid says.
        const QString again = dir.filePath("again.pdf");
        QStringList args{"--symbology", "code39", "--calibration", "-o", again};
        args += kCalibrationGrid;
        for (qsizetype k = 0; k + 1 < proposed.size(); k += 2)
            if (proposed[k] != "--bar-width-reduction")
                args << proposed[k] << proposed[k + 1];
        ASSERT_EQ(labelsheet(args).status, 0);
        ASSERT_TRUE(c.scanner.scan(c.printer.print(again, dir.path()), c.printer.dpi).save(scanPng));
        const Outcome second = labelsheet({"--measure-calibration", scanPng});
        const QRegularExpressionMatch at =
            QRegularExpression(R"(cross printed at (-?[0-9.]+), (-?[0-9.]+) mm)").match(second.out);
        ASSERT_TRUE(at.hasMatch()) << second.out.toStdString();
        EXPECT_NEAR(at.captured(1).toDouble(), 25, 0.2);
        EXPECT_NEAR(at.captured(2).toDouble(), 30, 0.2);
    }
}

// A scan on its side or upside down reads as upright; what is not the page, or not all of it, is said.
TEST(LabelsheetCalibrationScan, TurnedScansReadAndOtherImagesAreRefusedWithTheReason) {
    ASSERT_FALSE(toolMissing("pdftoppm")) << "pdftoppm is missing: scripts/setup.sh installs it";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cal.pdf");
    ASSERT_EQ(
        labelsheet(QStringList{"--symbology", "gtin13", "--calibration", "--snap-dpi", "300", "-o", pdf} +
                   kCalibrationGrid)
            .status,
        0);
    const SimulatedPrinter printer{300, 1.0, -1.5, 1};
    const SimulatedScanner scanner{200, 0.4, 1.0, 6};
    const QImage scan = scanner.scan(printer.print(pdf, dir.path()), 300);
    const QString upright = dir.filePath("upright.png");
    ASSERT_TRUE(scan.save(upright));
    const Measured straight = measure(upright);
    EXPECT_NEAR(straight.printedShiftX, printer.trueShiftXMm(), 0.2);
    EXPECT_NEAR(straight.printedShiftY, printer.trueShiftYMm(), 0.2);

    // The paper's corner is wherever its top-left corner lies on the turned scan.
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const QString turned = dir.filePath(QStringLiteral("turned-%1.png").arg(degrees));
        ASSERT_TRUE(scan.transformed(QTransform().rotate(degrees)).save(turned));
        const Measured m = measure(turned);
        EXPECT_EQ(m.options, straight.options);
        const double turn = (degrees > 180 ? degrees - 360 : degrees) + 0.4;
        EXPECT_TRUE(m.report.contains(QStringLiteral("page turned %1 degrees").arg(turn, 0, 'f', 2)))
            << m.report.toStdString();
    }

    QImage damaged = scan;
    {
        // White over the data strip's first cells.
        const double px = 200 / 25.4;
        QPainter paint(&damaged);
        paint.fillRect(QRectF(19 * px, (kPageH - 17) * px, 12 * px, 8 * px), Qt::white);
    }
    QImage blank(1200, 1400, QImage::Format_Grayscale8);
    blank.fill(255);
    const struct {
        const char* name;
        QImage image; // null: the file is text
        QString said;
    } cases[] = {
        {"mirrored", scan.mirrored(true, false), "the scan shows the page mirrored"},
        {"mirrored top to bottom", scan.mirrored(false, true), "the scan shows the page mirrored"},
        {"mirrored and turned", scan.mirrored(true, false).transformed(QTransform().rotate(90)),
         "the scan shows the page mirrored"},
        {"data strip painted over", damaged, "data strip (the small squares at the bottom) does not read"},
        {"a blank page", blank, "no printed page shows on it"},
        {"the right half cut off", scan.copy(0, 0, scan.width() / 2, scan.height()),
         "the four black squares of the calibration page are not on the scan"},
        {"not an image", QImage(), "cannot read scan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath("case.png");
        QFile::remove(file);
        if (c.image.isNull()) {
            QFile text(file);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("not a picture\n");
        } else {
            ASSERT_TRUE(c.image.save(file));
        }
        const Outcome r = labelsheet({"--measure-calibration", file});
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }

    // What is not a file: refused at once with the reason, never waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.png")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.png")));
    const struct {
        const char* name;
        const char* reason;
    } notFiles[] = {{"fifo.png", "not a regular file"},
                    {"folder.png", "Is a directory"},
                    {"missing.png", "No such file or directory"}};
    for (const auto& c : notFiles) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        const Outcome r = labelsheet({"--measure-calibration", dir.filePath(c.name)});
        EXPECT_LT(timer.elapsed(), 30000);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.trimmed(), QStringLiteral("labelsheet: cannot read scan %1: %2").arg(dir.filePath(c.name), c.reason));
    }

    // A PNG cut short: libpng's own words, inside the program's one message.
    {
        QFile whole(upright), cut(dir.filePath("cut.png"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(whole.readAll().left(whole.size() / 2));
    }
    const Outcome cut = labelsheet({"--measure-calibration", dir.filePath("cut.png")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, QStringLiteral("labelsheet: cannot read scan %1: Unable to read image data (libpng error: "
                                      "Read Error)\n")
                           .arg(dir.filePath("cut.png")));

    const Outcome extra = labelsheet({"--measure-calibration", upright, "--symbology", "code39"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_TRUE(extra.err.contains(
        "--measure-calibration takes only --printer-dpi and --save-profile, not --symbology"))
        << extra.err.toStdString();

    // With --save-profile the last line becomes the queue's printer profile: --show-profile gives it back.
    QTemporaryDir config;
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const Measured saved = measure(upright, {"--save-profile", "Office"});
    EXPECT_EQ(saved.options, straight.options);
    EXPECT_TRUE(saved.report.contains("printer profile of Office saved")) << saved.report.toStdString();
    const Outcome shown = labelsheet({"--show-profile", "Office"});
    qputenv("XDG_CONFIG_HOME", home);
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    const QStringList want = straight.options.split(' '), got = shown.out.trimmed().split(' ');
    ASSERT_EQ(got.size(), want.size()) << shown.out.toStdString();
    for (qsizetype k = 0; k < want.size(); ++k)
        if (k % 2)
            EXPECT_NEAR(got[k].toDouble(), want[k].toDouble(), 1e-9) << want[k - 1].toStdString();
        else
            EXPECT_EQ(got[k], want[k]);
    EXPECT_EQ(labelsheet({"--measure-calibration", upright, "--save-profile", "../x"}).status, 2);
}

// A page drawn without snapping does not know the printer's dots: the reduction is in millimetres until the
// resolution is given.
TEST(LabelsheetCalibrationScan, UnsnappedPageGetsDotsFromPrinterDpi) {
    ASSERT_FALSE(toolMissing("pdftoppm")) << "pdftoppm is missing: scripts/setup.sh installs it";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cal.pdf"), file = dir.filePath("scan.png");
    ASSERT_EQ(labelsheet(QStringList{"--symbology", "code39", "--calibration", "-o", pdf} + kCalibrationGrid)
                  .status,
              0);
    const SimulatedPrinter printer{300, 0, 0, 2};
    const SimulatedScanner scanner{300, 0, 0.8, 4};
    ASSERT_TRUE(scanner.scan(printer.print(pdf, dir.path()), 300).save(file));

    const Outcome mm = labelsheet({"--measure-calibration", file});
    ASSERT_EQ(mm.status, 0) << mm.err.toStdString();
    EXPECT_TRUE(mm.out.contains("the page was not snapped: give --printer-dpi N")) << mm.out.toStdString();
    EXPECT_TRUE(
        QRegularExpression("\n--offset-x -?0.0[0-9] --offset-y -?0.0[0-9] --bar-width-reduction 0.[0-9]+\n$")
            .match(mm.out)
            .hasMatch())
        << mm.out.toStdString();

    const Measured dots = measure(file, {"--printer-dpi", "300"});
    EXPECT_EQ(dots.snapDpi, 300);
    EXPECT_NEAR(dots.reduction / (25.4 / 300), std::round(dots.gainDots), 0.01);
    EXPECT_GE(dots.gainDots, 1.5);
}

// The marks need their own room: a page that has none for them says so instead of printing marks no scan
// could read.
TEST(LabelsheetCalibrationScan, PageSaysWhenItHasNoRoomForTheMarks) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QStringList args;
        QString said; // empty: the marks are printed
    } cases[] = {
        {"A4", {}, ""},
        {"A5, the ladder stacked below the cross", {"--page-size", "A5"}, ""},
        {"narrower than 100 mm", {"--page-size", "90x200"}, "the page is smaller than 100 x 100 mm"},
        {"the ladder down to the bottom",
         {"--page-size", "100x100"},
         "the cross or the ladder covers their place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = labelsheet(
            QStringList{"--symbology", "gtin13", "--calibration", "-o", dir.filePath("cal.pdf")} + c.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        if (c.said.isEmpty())
            EXPECT_FALSE(r.err.contains("no marks for --measure-calibration")) << r.err.toStdString();
        else
            EXPECT_TRUE(r.err.contains("no marks for --measure-calibration (" + c.said + ")"))
                << r.err.toStdString();
    }
}
