// labelsheet --measure-calibration against simulated printers and scanners: the calibration page rasterized
// without anti-aliasing at the printer's resolution, shifted and widened by whole dots, then scanned turned,
// blurred and noisy at another resolution; the measurement must recover the shift and the gain, and sheets
// printed with the options it proposes must read through the same printer.
#include "support/pdf_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

double mmToDots(double mm, double dpi) {
    return mm * dpi / 25.4;
}

enum class Raster { Pdftoppm, Ghostscript };

// A printer: the page rasterized without anti-aliasing at `rasterDpi` (what the driver sends), every black
// dot spread by `gainDots` (half left and up, half right and down, the odd one right and down), then laid on
// the paper by a head of `headDpi` (a head of 8 dots a mm is 203.2 dpi, not 203), moved by whole dots and
// turned by `skewDegrees` about the paper's top-left corner.
struct SimulatedPrinter {
    double rasterDpi;
    double shiftXMm, shiftYMm;
    int gainDots;
    Raster raster = Raster::Pdftoppm;
    double skewDegrees = 0;
    double headDpi = 0; // 0: rasterDpi
    // Ink that spreads by a fraction of a dot more: each dot line of a bar one dot wider on its right with
    // this chance (2.4 dots is gainDots 2 and 0.4).
    double extraDot = 0;

    double head() const { return headDpi > 0 ? headDpi : rasterDpi; }
    int shiftXDots() const { return int(std::lround(shiftXMm * head() / 25.4)); }
    int shiftYDots() const { return int(std::lround(shiftYMm * head() / 25.4)); }
    // The shift it really prints, in whole dots.
    double trueShiftXMm() const { return shiftXDots() * 25.4 / head(); }
    double trueShiftYMm() const { return shiftYDots() * 25.4 / head(); }

    // The raster with the dots spread, in the driver's grid.
    QImage rasterize(const QString& pdf, const QString& dir) const {
        QImage page;
        if (raster == Raster::Pdftoppm) {
            const Outcome r = run("pdftoppm", {"-r", QString::number(rasterDpi), "-gray", "-aa", "no",
                                               "-aaVector", "no", "-singlefile", pdf, dir + "/printed"});
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            page = QImage(dir + "/printed.pgm");
        } else {
            const Outcome r = run("gs", {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pnggray",
                                         QStringLiteral("-r%1").arg(rasterDpi), "-dGraphicsAlphaBits=1",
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
            const uchar* in = page.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                if (in[x] >= 128)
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
        if (extraDot > 0) {
            std::mt19937 random(unsigned(rasterDpi * 13));
            std::bernoulli_distribution spread(extraDot);
            for (int y = 0; y < h; ++y) {
                uchar* o = out.scanLine(y);
                for (int x = 1; x + 1 < w; ++x)
                    if (o[x] == 0 && o[x + 1] != 0 && spread(random))
                        o[++x] = 0;
            }
        }
        return out;
    }
    // Where a point of the paper (mm from its corner) falls in the raster's dots, and back.
    struct DotMap {
        double c, s, perMm, sx, sy;
        QPointF operator()(QPointF mm) const {
            return QPointF(c * mm.x() + s * mm.y(), -s * mm.x() + c * mm.y()) * perMm - QPointF(sx, sy);
        }
    };
    DotMap dotMap() const {
        const double t = skewDegrees * M_PI / 180;
        return {std::cos(t), std::sin(t), head() / 25.4, double(shiftXDots()), double(shiftYDots())};
    }
    QPointF paperToDots(QPointF mm) const { return dotMap()(mm); }
    // Where a point the page draws at `pageMm` prints on the paper.
    QPointF printedAt(QPointF pageMm) const {
        const QPointF d = (pageMm * rasterDpi / 25.4 + QPointF(shiftXDots(), shiftYDots())) / (head() / 25.4);
        const double t = skewDegrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
        return {c * d.x() - s * d.y(), s * d.x() + c * d.y()};
    }
    // Ink at a point of the paper.
    static bool inkAt(const QImage& dots, const DotMap& map, QPointF mm) {
        const QPointF d = map(mm);
        const int ix = int(std::floor(d.x())), iy = int(std::floor(d.y()));
        return ix >= 0 && iy >= 0 && ix < dots.width() && iy < dots.height() &&
               dots.constScanLine(iy)[ix] == 0;
    }
    // The paper as printed, seen at `dpi` pixels an inch (one sample a pixel).
    QImage paper(const QImage& dots, double dpi) const {
        const int w = int(kPageW * dpi / 25.4), h = int(kPageH * dpi / 25.4);
        QImage out(w, h, QImage::Format_Grayscale8);
        const DotMap map = dotMap();
        for (int y = 0; y < h; ++y) {
            uchar* o = out.scanLine(y);
            for (int x = 0; x < w; ++x)
                o[x] = inkAt(dots, map, QPointF(x + 0.5, y + 0.5) * 25.4 / dpi) ? 0 : 255;
        }
        return out;
    }
};

// A scanner of `dpi`. On a white lid the sheet lies against the glass's top and left edges, turned by
// `turnDegrees` (so the corner that sticks out furthest touches them); on a dark lid the paper's corner lies
// at `paperAtMm` from the scan's, turned about it, with the background all around. The scanner's tone is a
// gamma curve over linear light; blur and noise in scan pixels; `jpegQuality` > 0 saves it as JPEG; the top
// `cutTopMm` of the scan is cut off.
struct SimulatedScanner {
    double dpi;
    double turnDegrees;
    double blurPx;
    double noise; // standard deviation, grey levels
    bool dark = false;
    QPointF paperAtMm{0, 0};
    double gamma = 1;
    int jpegQuality = 0;
    double cutTopMm = 0;

    // Where the paper's top-left corner lies on the glass, mm.
    QPointF cornerMm() const {
        if (dark)
            return paperAtMm;
        const double s = std::sin(turnDegrees * M_PI / 180);
        return s > 0 ? QPointF(kPageH * s, 0) : QPointF(0, -kPageW * s);
    }

    QImage scan(const QImage& dots, const SimulatedPrinter& printer) const {
        const QPointF corner = cornerMm();
        const double marginMm = dark ? 6 : 0;
        const double wMm = dark ? corner.x() + kPageW + marginMm : kPageW,
                     hMm = dark ? corner.y() + kPageH + marginMm : kPageH;
        const int w = int(wMm * dpi / 25.4), h = int(hMm * dpi / 25.4);
        const double c = std::cos(turnDegrees * M_PI / 180), s = std::sin(turnDegrees * M_PI / 180);
        std::vector<float> grey(size_t(w) * size_t(h));
        constexpr int kSub = 3; // samples a side in each scan pixel
        // Linear light: paper, ink, the dark lid (or the white lid beyond the paper).
        constexpr float kPaper = 250, kInk = 15, kDarkLid = 40, kWhiteLid = 248;
        const SimulatedPrinter::DotMap map = printer.dotMap();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int j = 0; j < kSub; ++j)
                    for (int i = 0; i < kSub; ++i) {
                        const double u = (x + (i + 0.5) / kSub) * 25.4 / dpi - corner.x(),
                                     v = (y + (j + 0.5) / kSub) * 25.4 / dpi - corner.y();
                        // Glass to paper: the paper is turned by +turn on the glass.
                        const QPointF p(c * u + s * v, -s * u + c * v);
                        if (p.x() < 0 || p.y() < 0 || p.x() >= kPageW || p.y() >= kPageH)
                            sum += dark ? kDarkLid : kWhiteLid;
                        else
                            sum += SimulatedPrinter::inkAt(dots, map, p) ? kInk : kPaper;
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
        const int cut = int(std::lround(cutTopMm * dpi / 25.4));
        QImage out(w, h - cut, QImage::Format_Grayscale8);
        for (int y = cut; y < h; ++y) {
            uchar* o = out.scanLine(y - cut);
            for (int x = 0; x < w; ++x) {
                const double linear = std::clamp(grey[size_t(y) * w + x] + jitter(random), 0.0f, 255.0f);
                o[x] = uchar(std::lround(255 * std::pow(linear / 255, 1 / gamma)));
            }
        }
        return out;
    }
    // Saved as the scanner would: PNG, or JPEG at its quality.
    QString save(const QImage& image, const QString& dir) const {
        const QString file = dir + (jpegQuality > 0 ? "/scan.jpg" : "/scan.png");
        EXPECT_TRUE(jpegQuality > 0 ? image.save(file, "JPG", jpegQuality) : image.save(file));
        return file;
    }
};

// The bars of the page's gain patch as printed, counted dot by dot along the middle of its narrow row:
// their mean width less the width drawn (0.5 mm in whole dots), in dots.
double printedPatchGainDots(const QImage& dots, const SimulatedPrinter& printer) {
    const double dpi = printer.rasterDpi;
    const int x1 = int(mmToDots(51, dpi)), x2 = int(mmToDots(67, dpi));
    // Every dot line through the middle of the narrow row, for ink that spreads unevenly.
    int runs = 0, black = 0, lines = 0;
    for (int y = int(mmToDots(kPageH - 16.5, dpi)); y <= int(mmToDots(kPageH - 14, dpi)); ++y, ++lines) {
        const uchar* line = dots.constScanLine(y);
        for (int x = x1; x < x2; ++x) {
            black += line[x] == 0;
            runs += line[x] == 0 && line[x - 1] != 0;
        }
    }
    EXPECT_EQ(runs, 10 * lines) << "the patch's ten bars";
    return double(black) / std::max(runs, 1) - std::lround(mmToDots(0.5, dpi));
}

struct Measured {
    int status = -1;
    double offsetX = NAN, offsetY = NAN; // the options proposed
    double reduction = NAN;
    double snapDpi = 0;
    double printedShiftX = NAN, printedShiftY = NAN; // from the report's offset line
    double offsetDoubt = NAN;
    double gainDots = NAN, gainDoubt = NAN;
    QString options, report;
};

// The report read as a script reads it; an answer unless mayRefuse.
Measured measure(const QString& scanPng, const QStringList& extra = {}, bool mayRefuse = false) {
    const Outcome r = labelsheet(QStringList{"--measure-calibration", scanPng} + extra);
    Measured m;
    m.status = r.status;
    m.report = r.out + r.err;
    if (mayRefuse && r.status != 0)
        return m;
    EXPECT_EQ(r.status, 0) << m.report.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    m.options = lines.last();
    const QRegularExpressionMatch o =
        QRegularExpression(
            R"(^--offset-x (-?[0-9.]+) --offset-y (-?[0-9.]+)(?: --bar-width-reduction ([0-9.]+))?(?: --snap-dpi ([0-9.]+))?$)")
            .match(m.options);
    EXPECT_TRUE(o.hasMatch()) << m.options.toStdString();
    m.offsetX = o.captured(1).toDouble(), m.offsetY = o.captured(2).toDouble();
    m.reduction = o.captured(3).isEmpty() ? NAN : o.captured(3).toDouble();
    m.snapDpi = o.captured(4).toDouble();
    const QRegularExpressionMatch shift =
        QRegularExpression(
            R"(([0-9.]+) mm (left|right) and ([0-9.]+) mm (up|down) of where it was drawn \(\+- ([0-9.]+) mm\))")
            .match(r.out);
    EXPECT_TRUE(shift.hasMatch()) << r.out.toStdString();
    m.printedShiftX = shift.captured(1).toDouble() * (shift.captured(2) == "left" ? -1 : 1);
    m.printedShiftY = shift.captured(3).toDouble() * (shift.captured(4) == "up" ? -1 : 1);
    m.offsetDoubt = shift.captured(5).toDouble();
    const QRegularExpressionMatch gain =
        QRegularExpression(R"(([0-9.]+) mm (wider|narrower) than drawn \((-?[0-9.]+) \+- ([0-9.]+) dots)")
            .match(r.out);
    if (gain.hasMatch())
        m.gainDots = gain.captured(3).toDouble(), m.gainDoubt = gain.captured(4).toDouble();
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
const QPointF kCrossMm(25, 30);
// The data sheet printed with the proposed options: a column of 8 labels of 6 Code 39 characters.
constexpr double kSheetTop = 15, kSheetLeft = 10, kSheetVpitch = 18;
constexpr int kSheetLabels = 8;

struct SheetRead {
    int good = 0, misread = 0;
    QString refusal; // the print run's message when it refused
};

// Prints the sheet through the printer and reads each label only from where the grid puts it on the paper:
// its bars from 1.5 mm before to 1.5 mm after, with white around, so a label off its place by more does
// not read.
SheetRead readSheet(const SimulatedPrinter& printer, const QStringList& options, double moduleMm,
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
    SheetRead read;
    if (r.status != 0) {
        read.refusal = r.err;
        return read;
    }
    constexpr double kSeenDpi = 600;
    const QImage paper = printer.paper(printer.rasterize(pdf, dir), kSeenDpi);
    const double px = kSeenDpi / 25.4;
    // Code 39 of 6 characters with the start and stop: 8 characters of 13 modules, less the last gap.
    const double width = (8 * 13 - 1) * moduleMm;
    QStringList crops;
    for (int n = 0; n < codes.size(); ++n) {
        const double top = kSheetTop + n * kSheetVpitch;
        const QRect rect(int((kSheetLeft - 1.5) * px), int((top - 1) * px), int((width + 3) * px),
                         int(15 * px));
        QImage crop(rect.width() + int(20 * px), rect.height() + int(10 * px), QImage::Format_Grayscale8);
        crop.fill(255);
        QPainter paint(&crop);
        paint.drawImage(QPoint(int(10 * px), int(5 * px)), paper.copy(rect));
        paint.end();
        const QString file = dir + QStringLiteral("/cell-%1.pgm").arg(n);
        EXPECT_TRUE(crop.save(file, "PGM"));
        crops << file;
    }
    const std::vector<QStringList> found = pdfprobe::decodeEach(crops);
    for (int n = 0; n < codes.size(); ++n) {
        read.good += found[size_t(n)] == QStringList{codes[n]};
        read.misread += !found[size_t(n)].isEmpty() && found[size_t(n)] != QStringList{codes[n]};
    }
    return read;
}

} // namespace

// One printer and scanner. `answered`: a scan the measurement must answer; otherwise it may refuse, and
// then its message must name `refusal` (what to do). Every answer must be right within its bounds.
struct ScanCase {
    const char* name;
    SimulatedPrinter printer;
    SimulatedScanner scanner;
    bool answered;
    const char* refusal = "";
    QStringList pageOptions = {}; // beyond --snap-dpi at the printer's raster
    double moduleMm = 0.254;      // of the sheet printed with the proposed options
    double snapDpi = 0;           // the page's --snap-dpi; 0: the printer's raster
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class CalibrationScans : public testing::TestWithParam<ScanCase> {};

// Within these of the truth, or a refusal: 0.25 mm at the cross, half a dot of gain.
constexpr double kOffsetBoundMm = 0.25, kGainBoundDots = 0.5;

TEST_P(CalibrationScans, AnswerIsRightOrTheRefusalSaysWhatToDo) {
    for (const char* tool : {"gs", "pdftoppm", "zbarimg"})
        ASSERT_FALSE(toolMissing(tool)) << tool << " is missing: scripts/setup.sh installs it";
    QImageReader::setAllocationLimit(1024);
    const ScanCase& c = GetParam();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cal.pdf");
    const double snap = c.snapDpi > 0 ? c.snapDpi : c.printer.rasterDpi;
    const Outcome r = labelsheet(QStringList{"--symbology", "code39", "--calibration", "--snap-dpi",
                                             QString::number(snap), "-o", pdf} +
                                 kCalibrationGrid + c.pageOptions);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QImage dots = c.printer.rasterize(pdf, dir.path());
    ASSERT_FALSE(dots.isNull());
    const double gainDots = printedPatchGainDots(dots, c.printer);
    const QString scanFile = c.scanner.save(c.scanner.scan(dots, c.printer), dir.path());

    const Measured m = measure(scanFile, {"--annotate", dir.filePath("annotated.png")}, !c.answered);
    SCOPED_TRACE(m.report.toStdString());
    EXPECT_TRUE(QFileInfo(dir.filePath("annotated.png")).size() > 0 || m.status != 0);
    if (m.status != 0) {
        EXPECT_EQ(m.status, 1);
        EXPECT_TRUE(m.report.contains(QString::fromUtf8(c.refusal))) << "the refusal says what to do";
        EXPECT_FALSE(m.report.contains("\n--offset-x")) << "a refusal proposes no options";
        return;
    }
    // Seen from the back, whatever printer and scanner: said as such, not as a page out of focus.
    {
        const QString mirroredPng = dir.filePath("mirrored.png");
        ASSERT_TRUE(QImage(scanFile).mirrored(true, false).save(mirroredPng));
        const Outcome mirrored = labelsheet({"--measure-calibration", mirroredPng});
        EXPECT_EQ(mirrored.status, 1);
        EXPECT_EQ(mirrored.err, "labelsheet: the scan shows the page mirrored\n");
    }
    // The page's own offsets are in where it drew the cross: the options undo the printer's shift alone.
    QPointF drawnCross = kCrossMm;
    for (qsizetype k = 0; k + 1 < c.pageOptions.size(); ++k)
        if (c.pageOptions[k] == "--offset-x")
            drawnCross.rx() += c.pageOptions[k + 1].toDouble();
        else if (c.pageOptions[k] == "--offset-y")
            drawnCross.ry() += c.pageOptions[k + 1].toDouble();
    const QPointF trueShift = c.printer.printedAt(drawnCross) - drawnCross;
    EXPECT_NEAR(m.printedShiftX, trueShift.x(), kOffsetBoundMm);
    EXPECT_NEAR(m.printedShiftY, trueShift.y(), kOffsetBoundMm);
    EXPECT_NEAR(m.offsetX, -trueShift.x(), kOffsetBoundMm + 0.01);
    EXPECT_NEAR(m.offsetY, -trueShift.y(), kOffsetBoundMm + 0.01);
    EXPECT_LE(m.offsetDoubt, 0.2);
    EXPECT_NEAR(m.snapDpi, snap, 1e-9);
    ASSERT_FALSE(std::isnan(m.gainDots)) << "a snapped page gives the gain";
    EXPECT_NEAR(m.gainDots, gainDots, kGainBoundDots);
    // The gain measured in whole dots, within a dot of the true spread (1.4 dots may measure 1.5 and get 2).
    EXPECT_NEAR(m.reduction / (25.4 / snap), std::round(m.gainDots), 0.01) << "whole dots";
    EXPECT_NEAR(m.reduction / (25.4 / snap), gainDots, 0.5 + kGainBoundDots);
    // The printer's own turn, told apart from the sheet's on a dark lid, and named where it moves labels.
    if (c.scanner.dark) {
        const QRegularExpressionMatch skew =
            QRegularExpression(R"(the printer turns the page (-?[0-9.]+) degrees)").match(m.report);
        ASSERT_TRUE(skew.hasMatch());
        EXPECT_NEAR(skew.captured(1).toDouble(), c.printer.skewDegrees, 0.05);
        const double farthest = std::hypot(kPageW - drawnCross.x(), kPageH - drawnCross.y());
        if (farthest * std::fabs(c.printer.skewDegrees) * M_PI / 180 > 0.35)
            EXPECT_TRUE(m.report.contains("moves the page's farthest labels"));
    }
    // What was found, drawn over the scan in colour.
    {
        const QImage drawn(dir.filePath("annotated.png"));
        ASSERT_FALSE(drawn.isNull());
        int coloured = 0;
        for (int y = 0; y < drawn.height(); y += 4)
            for (int x = 0; x < drawn.width(); x += 4) {
                const QRgb p = drawn.pixel(x, y);
                coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
            }
        EXPECT_GT(coloured, 100);
    }

    // The next sheet through the same printer with the proposal: every label where the grid puts it, read
    // as itself.
    const SheetRead sheet = readSheet(c.printer, m.options.split(' '), c.moduleMm, dir.path());
    EXPECT_EQ(sheet.misread, 0);
    if (sheet.refusal.isEmpty())
        EXPECT_EQ(sheet.good, kSheetLabels);
    else
        EXPECT_TRUE(sheet.refusal.contains("a module of")) << sheet.refusal.toStdString();
}

// Printers of 203 (and an 8-dots-a-mm head), 300 and 600 dpi, no gain to 2 dots, skewed to half a degree;
// scanners of 150 to 600 dpi, on white and dark lids, linear and gamma-encoded, PNG and JPEG, blurred, noisy,
// turned up to 2 degrees, the top cut off. Shifts to 3 mm either way.
const ScanCase kScanCases[] = {
    // Whole pages of snapped printers at 300 to 600 dpi, squared on a white lid or lying on a dark one:
    // answered.
    {"300 dpi, 1 dot, white lid, squared, gamma 2.2, PNG",
     {300, 1.2, -0.7, 1},
     {300, 0, 0.8, 4, false, {}, 2.2},
     true},
    {"300 dpi, 2 dots, white lid, squared, gamma 1.8, JPEG 75",
     {300, -3.0, 2.0, 2},
     {300, 0, 1.0, 3, false, {}, 1.8, 75},
     true},
    {"600 dpi, 2 dots, white lid, squared, linear",
     {600, 2.5, -2.5, 2},
     {600, 0, 1.5, 5, false},
     true,
     "",
     {},
     0.254},
    {"600 dpi, 1 dot, dark lid turned 2 degrees off the corner, gamma 2.2",
     {600, 2.9, -2.9, 1},
     {600, 2.0, 1.2, 4, true, {7, 4}, 2.2},
     true},
    {"300 dpi, no gain, dark lid turned -1.5 degrees, JPEG 60",
     {300, 0.3, 0.2, 0},
     {300, -1.5, 1.0, 5, true, {9, 11}, 2.2, 60},
     true},
    {"600 dpi, 2 dots, scanned at 300 on a dark lid, gamma 2.2, JPEG 75",
     {600, -1.2, 2.4, 2},
     {300, 0.6, 1.0, 4, true, {8, 5}, 2.2, 75},
     true},
    {"600 dpi, no gain, scanned at 300 on a white lid, squared, gamma 2.2",
     {600, 0.7, 0.4, 0},
     {300, 0, 0.9, 4, false, {}, 2.2},
     true},
    {"203 dpi, 2 dots, dark lid turned 0.8 degrees, gamma 2.2",
     {203, 3.0, 2.5, 2},
     {400, 0.8, 1.2, 4, true, {5, 6}, 2.2},
     true,
     "",
     {},
     0.375},
    {"300 dpi skewed 0.3 degrees, dark lid turned -0.5, gamma 2.2",
     {300, -1.0, 1.5, 1, Raster::Pdftoppm, 0.3},
     {300, -0.5, 1.0, 4, true, {4, 8}, 2.2},
     true},
    {"600 dpi skewed -0.5 degrees, 2 dots, dark lid, JPEG 75",
     {600, 1.0, 1.0, 2, Raster::Pdftoppm, -0.5},
     {600, 0.3, 1.0, 4, true, {6, 6}, 1.0, 75},
     true},
    {"203 raster on an 8-dots-a-mm head, 1 dot, dark lid",
     {203, 0.5, -1.5, 1, Raster::Pdftoppm, 0, 203.2},
     {300, 0.4, 1.0, 4, true, {5, 5}, 2.2},
     true,
     "",
     {},
     0.375},
    {"8-dots-a-mm head snapped to 203.2 dpi, 2 dots, dark lid, gamma 2.2",
     {203.2, -1.5, 2.0, 2},
     {300, -0.7, 1.0, 4, true, {6, 4}, 2.2},
     true,
     "",
     {},
     0.375,
     203.2},
    {"203 dpi burning 3 dots, shifted 1.5 mm off the paper's left edge, white lid, squared", {203, -1.5, 1.0, 3}, {300, 0, 1.0, 4, false, {}, 2.2}, true, "", {}, 0.5},
    {"300 dpi spreading 2.4 dots, dark lid, gamma 2.2, JPEG 75", {300, 1.0, -2.0, 2, Raster::Pdftoppm, 0, 0, 0.4}, {300, 0.3, 1.0, 4, true, {5, 5}, 2.2, 75}, true, "", {}, 0.42},
    {"600 dpi spreading 1.4 dots, white lid, squared, gamma 2.0", {600, -0.5, 0.5, 1, Raster::Pdftoppm, 0, 0, 0.4}, {600, 0, 1.2, 4, false, {}, 2.0}, true},
    {"300 dpi in Ghostscript, 1 dot, white lid, squared, gamma 2.2",
     {300, -0.8, 2.2, 1, Raster::Ghostscript},
     {300, 0, 0.9, 4, false, {}, 2.2},
     true},
    {"page printed with offsets, 300 dpi, 2 dots, dark lid",
     {300, -3.0, -3.0, 2},
     {300, 1.0, 1.0, 4, true, {3, 3}, 2.2},
     true,
     "",
     {"--offset-x", "1", "--offset-y", "-0.5"},
     0.42},
    // Scans that may be refused, but never answered wrongly.
    {"white lid, the sheet turned 0.8 degrees against the glass edges",
     {300, 1.0, 1.0, 1},
     {300, 0.8, 1.0, 4, false, {}, 2.2},
     false,
     "dark lid"},
    {"white lid, the sheet turned -2 degrees against the glass edges",
     {300, 1.0, 1.0, 1},
     {300, -2.0, 1.0, 4, false, {}, 2.2},
     false,
     "dark lid"},
    {"white lid, squared, the printer skewing 0.3 degrees",
     {300, 1.0, 1.0, 1, Raster::Pdftoppm, 0.3},
     {300, 0, 1.0, 4, false, {}, 2.2},
     false,
     "dark lid"},
    {"white lid, the top 5 mm cut off",
     {300, 1.0, 2.0, 1},
     {300, 0, 1.0, 4, false, {}, 2.2, 0, 5},
     false,
     "top edge is not on the scan"},
    {"dark lid, the top 5 mm cut off",
     {300, 1.0, 2.0, 1},
     {300, 0.3, 1.0, 4, true, {5, 2}, 2.2, 0, 7},
     false,
     "top edge is not on the scan"},
    {"150 dpi, blurred and noisy, gamma 2.2",
     {203, -2.6, 2.9, 2},
     {150, 0, 2.0, 14, false, {}, 2.2},
     false,
     "scan",
     {},
     0.625},
    {"600 dpi printer scanned at 150, JPEG 40",
     {600, 2.5, -2.5, 2},
     {150, 0.5, 1.2, 6, true, {5, 5}, 2.2, 40},
     false,
     "scan"},
    {"dark lid, 200 dpi, gamma 1.4, turned 1 degree",
     {300, -0.8, 2.2, 1},
     {200, 1.0, 1.0, 6, true, {6, 3}, 1.4},
     false,
     "scan"},
};

INSTANTIATE_TEST_SUITE_P(LabelsheetCalibrationScan, CalibrationScans, testing::ValuesIn(kScanCases));

// A page printed again with the proposed options puts its cross where the grid says.
TEST(LabelsheetCalibrationScan, APageReprintedWithTheProposalHasItsCrossInPlace) {
    ASSERT_FALSE(toolMissing("pdftoppm")) << "pdftoppm is missing: scripts/setup.sh installs it";
    QTemporaryDir dir;
    const SimulatedPrinter printer{300, -2.0, 1.5, 1};
    const SimulatedScanner scanner{300, 0.6, 1.0, 4, true, {5, 5}, 2.2};
    const QString pdf = dir.filePath("cal.pdf");
    ASSERT_EQ(
        labelsheet(QStringList{"--symbology", "code39", "--calibration", "--snap-dpi", "300", "-o", pdf} +
                   kCalibrationGrid)
            .status,
        0);
    const Measured first =
        measure(scanner.save(scanner.scan(printer.rasterize(pdf, dir.path()), printer), dir.path()));
    const QStringList proposed = first.options.split(' ');
    const QString again = dir.filePath("again.pdf");
    QStringList args{"--symbology", "code39", "--calibration", "-o", again};
    args += kCalibrationGrid;
    for (qsizetype k = 0; k + 1 < proposed.size(); k += 2)
        if (proposed[k] != "--bar-width-reduction")
            args << proposed[k] << proposed[k + 1];
    ASSERT_EQ(labelsheet(args).status, 0);
    const Outcome second =
        labelsheet({"--measure-calibration",
                    scanner.save(scanner.scan(printer.rasterize(again, dir.path()), printer), dir.path())});
    const QRegularExpressionMatch at =
        QRegularExpression(R"(cross printed at (-?[0-9.]+), (-?[0-9.]+) mm)").match(second.out);
    ASSERT_TRUE(at.hasMatch()) << second.out.toStdString() << second.err.toStdString();
    EXPECT_NEAR(at.captured(1).toDouble(), 25, 0.2);
    EXPECT_NEAR(at.captured(2).toDouble(), 30, 0.2);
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
    const SimulatedScanner scanner{300, 0, 1.0, 6, false, {}, 2.2};
    const QImage scan = scanner.scan(printer.rasterize(pdf, dir.path()), printer);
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
        const double turn = degrees > 180 ? degrees - 360 : degrees;
        EXPECT_TRUE(m.report.contains(QStringLiteral("page turned %1 degrees").arg(turn, 0, 'f', 2)))
            << m.report.toStdString();
    }

    QImage damaged = scan;
    {
        // White over the data strip's first cells.
        const double px = 300 / 25.4;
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
        EXPECT_EQ(r.err.trimmed(),
                  QStringLiteral("labelsheet: cannot read scan %1: %2").arg(dir.filePath(c.name), c.reason));
    }

    // A PNG cut short: libpng's own words, inside the program's one message.
    {
        QFile whole(upright), cut(dir.filePath("cut.png"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(whole.readAll().left(whole.size() / 2));
    }
    const Outcome cut = labelsheet({"--measure-calibration", dir.filePath("cut.png")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err,
              QStringLiteral("labelsheet: cannot read scan %1: Unable to read image data (libpng error: "
                             "Read Error)\n")
                  .arg(dir.filePath("cut.png")));

    const Outcome extra = labelsheet({"--measure-calibration", upright, "--symbology", "code39"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_TRUE(extra.err.contains(
        "--measure-calibration takes only --printer-dpi, --save-profile and --annotate, not --symbology"))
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

// Where the ladder covers the marks' usual place they move, and the scan still reads: the top right square
// lowered below a ladder that starts at the page's top.
TEST(LabelsheetCalibrationScan, MovedMarksReadAsWell) {
    ASSERT_FALSE(toolMissing("pdftoppm")) << "pdftoppm is missing: scripts/setup.sh installs it";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cal.pdf");
    const Outcome page = labelsheet({"--symbology",
                                     "code39",
                                     "--calibration",
                                     "--snap-dpi",
                                     "300",
                                     "-o",
                                     pdf,
                                     "--labels-per-row",
                                     "2",
                                     "--rows",
                                     "4",
                                     "--top",
                                     "10",
                                     "--left",
                                     "25",
                                     "--hgap",
                                     "12",
                                     "--vpitch",
                                     "26",
                                     "--page-size",
                                     kPage});
    ASSERT_EQ(page.status, 0) << page.err.toStdString();
    EXPECT_FALSE(page.err.contains("no marks")) << page.err.toStdString();
    const SimulatedPrinter printer{300, 1.5, -1.0, 1};
    const SimulatedScanner scanner{300, 0.4, 1.0, 4, true, {5, 5}, 2.2};
    const Measured m =
        measure(scanner.save(scanner.scan(printer.rasterize(pdf, dir.path()), printer), dir.path()));
    const QPointF shift = printer.printedAt({25, 10}) - QPointF(25, 10);
    EXPECT_NEAR(m.printedShiftX, shift.x(), kOffsetBoundMm);
    EXPECT_NEAR(m.printedShiftY, shift.y(), kOffsetBoundMm);
    EXPECT_NEAR(m.gainDots, 1, kGainBoundDots);
}

// A page drawn without snapping cannot tell the printer's ink from its filling of every dot a bar touches:
// the offsets are proposed, the reduction is not, and the report says to print the page snapped.
TEST(LabelsheetCalibrationScan, UnsnappedPageProposesNoReduction) {
    ASSERT_FALSE(toolMissing("pdftoppm")) << "pdftoppm is missing: scripts/setup.sh installs it";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cal.pdf"), file = dir.filePath("scan.png");
    ASSERT_EQ(labelsheet(QStringList{"--symbology", "code39", "--calibration", "-o", pdf} + kCalibrationGrid)
                  .status,
              0);
    const SimulatedPrinter printer{300, 0, 0, 1};
    const SimulatedScanner scanner{300, 0, 0.8, 4, false, {}, 2.2};
    ASSERT_TRUE(scanner.scan(printer.rasterize(pdf, dir.path()), printer).save(file));

    for (const QStringList& extra : {QStringList{}, QStringList{"--printer-dpi", "300"}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const Measured m = measure(file, extra);
        EXPECT_TRUE(m.report.contains("no reduction proposed")) << m.report.toStdString();
        EXPECT_TRUE(m.report.contains("print the page with --snap-dpi N")) << m.report.toStdString();
        EXPECT_TRUE(std::isnan(m.reduction)) << m.options.toStdString();
        EXPECT_NEAR(m.offsetX, 0, 0.1);
        EXPECT_NEAR(m.offsetY, 0, 0.1);
        EXPECT_EQ(m.snapDpi, extra.isEmpty() ? 0 : 300);
    }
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
        {"narrower than 100 mm",
         {"--page-size", "90x200"},
         "the page is smaller than 100 x 100 mm: a larger --page-size makes room"},
        {"the ladder down to the bottom",
         {"--page-size", "100x100"},
         "the cross or the ladder covers their place wherever they could move: a larger --page-size, or "
         "--top and --left moving the grid, makes room"},
        {"a sheet whose labels reach the top right corner, moved 3 mm",
         {"--page-size", "Letter", "--sheet", "5160", "--offset-x", "3", "--offset-y", "4.23"},
         ""},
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
