// Reading a scan of the printed calibration page: corner squares for scale and turn, the data strip for how
// the page was drawn, the cross for the printer's offset and the patch's bars for its dot gain.
#include "calibration/calibration_scan.h"

#include "frame/core/regular_file.h"
#include "frame/core/terminal_text.h"
#include "frame/job/draw_modules.h"

#include <QImageReader>
#include <QPointF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

namespace marks = calibration_marks;

// The scan in grey, sampled between pixels; (0, 0) is the scan's top-left corner, pixel centres at +0.5.
class GreyScan {
public:
    explicit GreyScan(const QImage& image)
        : image_(image.convertToFormat(QImage::Format_Grayscale8)), w_(image_.width()), h_(image_.height()) {}
    int width() const { return w_; }
    int height() const { return h_; }
    int at(int x, int y) const { return image_.constScanLine(y)[x]; }
    double sample(QPointF p) const {
        const double x = std::clamp(p.x() - 0.5, 0.0, double(w_ - 1));
        const double y = std::clamp(p.y() - 0.5, 0.0, double(h_ - 1));
        const int x0 = int(x), y0 = int(y);
        const int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
        const double fx = x - x0, fy = y - y0;
        return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
               (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
    }

private:
    QImage image_;
    int w_, h_;
};

// Page millimetres to scan pixels: a turn, a scale and a shift.
struct PageToScan {
    QPointF shift;
    double scale = 1, cosT = 1, sinT = 0;
    QPointF turn(QPointF v) const { return {cosT * v.x() - sinT * v.y(), sinT * v.x() + cosT * v.y()}; }
    QPointF map(QPointF q) const { return shift + scale * turn(q); }
};

struct Levels {
    double white = 255, black = 0;
    // 0 for paper, 1 for ink, not clamped: noise averages out over an area.
    double darkness(double grey) const { return (white - grey) / (white - black); }
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The grey values at a grid of page points (mm) within [u1, u2] x [v1, v2] around `centre`, a sample
// about every half pixel.
template <typename F>
void forArea(const PageToScan& a, QPointF centre, double u1, double u2, double v1, double v2, F&& f) {
    const double step = 0.5 / a.scale;
    for (double v = v1 + step / 2; v < v2; v += step)
        for (double u = u1 + step / 2; u < u2; u += step)
            f(u, v, a.map(centre + QPointF(u, v)));
}

struct Blob {
    int64_t area = 0;
    int x1, y1, x2, y2;
    bool touchesBorder = false;
};

// The dark connected areas (4-neighbours) that could be a corner square: about as wide as tall and filled.
std::vector<Blob> squareBlobs(const GreyScan& scan, int threshold) {
    const int w = scan.width(), h = scan.height();
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<Blob> found;
    std::vector<int64_t> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int64_t start = int64_t(y) * w + x;
            if (seen[size_t(start)] || scan.at(x, y) >= threshold)
                continue;
            Blob b{0, x, y, x, y, false};
            seen[size_t(start)] = 1;
            stack.assign(1, start);
            while (!stack.empty()) {
                const int64_t i = stack.back();
                stack.pop_back();
                const int px = int(i % w), py = int(i / w);
                ++b.area;
                b.x1 = std::min(b.x1, px), b.x2 = std::max(b.x2, px);
                b.y1 = std::min(b.y1, py), b.y2 = std::max(b.y2, py);
                b.touchesBorder |= px == 0 || py == 0 || px == w - 1 || py == h - 1;
                auto visit = [&](int nx, int ny) {
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        return;
                    const int64_t n = int64_t(ny) * w + nx;
                    if (!seen[size_t(n)] && scan.at(nx, ny) < threshold) {
                        seen[size_t(n)] = 1;
                        stack.push_back(n);
                    }
                };
                visit(px - 1, py), visit(px + 1, py), visit(px, py - 1), visit(px, py + 1);
            }
            const int bw = b.x2 - b.x1 + 1, bh = b.y2 - b.y1 + 1;
            const double aspect = double(bw) / bh;
            if (!b.touchesBorder && bw >= 10 && bh >= 10 && aspect > 0.8 && aspect < 1.25 &&
                double(b.area) >= 0.75 * bw * bh)
                found.push_back(b);
        }
    }
    return found;
}

// The darkness-weighted centre of a blob, from the pixels of its box and a margin around it.
QPointF weightedCentre(const GreyScan& scan, const Blob& b, const Levels& levels) {
    const int margin = (b.x2 - b.x1) / 4 + 1;
    double sx = 0, sy = 0, sw = 0;
    for (int y = std::max(0, b.y1 - margin); y <= std::min(scan.height() - 1, b.y2 + margin); ++y)
        for (int x = std::max(0, b.x1 - margin); x <= std::min(scan.width() - 1, b.x2 + margin); ++x) {
            const double d = std::clamp(levels.darkness(scan.at(x, y)), 0.0, 1.0);
            sx += d * (x + 0.5), sy += d * (y + 0.5), sw += d;
        }
    return {sx / sw, sy / sw};
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Where a straight edge of dark background to paper crosses each scan line, as the median of
// (position + slope * line), so that marks printed at the paper's edge do not move it.
std::optional<double> edgeConstant(const GreyScan& scan, int threshold, bool left, double slope) {
    const int lines = left ? scan.height() : scan.width();
    const int depth = (left ? scan.width() : scan.height()) / 3;
    auto grey = [&](int along, int line) { return left ? scan.at(along, line) : scan.at(line, along); };
    std::vector<double> border;
    for (int line = lines / 4; line < 3 * lines / 4; ++line)
        border.push_back(std::min(grey(0, line), grey(1, line)));
    if (border.empty() || median(border) >= threshold)
        return std::nullopt;
    std::vector<double> constants;
    const int step = std::max(1, lines / 400);
    for (int line = lines / 5; line < 4 * lines / 5; line += step) {
        for (int k = 1; k < depth; ++k) {
            const int g0 = grey(k - 1, line), g1 = grey(k, line);
            if (g0 < threshold && g1 >= threshold) {
                const double edge = k - 0.5 + double(threshold - g0) / (g1 - g0);
                constants.push_back(edge + slope * (line + 0.5));
                break;
            }
        }
    }
    if (constants.size() < 10)
        return std::nullopt;
    return median(constants);
}

// The four squares as the page draws them: three in a row, the scale square between the row's ends, and one
// alone square to the row's right end.
struct Squares {
    QPointF topRight, bottomLeft, scaleSquare, bottomRight;
    bool mirrored = false; // the one alone below the row: a scan of the page seen from the back
};

std::optional<Squares> arrange(const std::array<QPointF, 4>& c) {
    auto offLine = [](QPointF p, QPointF a, QPointF b) {
        const QPointF d = b - a;
        return std::fabs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / std::hypot(d.x(), d.y());
    };
    for (size_t alone = 0; alone < 4; ++alone) {
        std::vector<QPointF> row;
        for (size_t j = 0; j < 4; ++j)
            if (j != alone)
                row.push_back(c[j]);
        // The row's right end is the one nearest the square alone; the scale square is the row's middle.
        std::sort(row.begin(), row.end(),
                  [&](QPointF a, QPointF b) { return distance(a, c[alone]) > distance(b, c[alone]); });
        Squares s{c[alone], row[0], row[1], row[2]};
        const QPointF across = s.bottomRight - s.bottomLeft, up = s.topRight - s.bottomRight;
        const double length = std::hypot(across.x(), across.y()), height = std::hypot(up.x(), up.y());
        if (offLine(s.scaleSquare, s.bottomLeft, s.bottomRight) > 0.01 * length ||
            distance(s.scaleSquare, s.bottomLeft) + distance(s.scaleSquare, s.bottomRight) > 1.001 * length ||
            std::fabs(across.x() * up.x() + across.y() * up.y()) > 0.05 * length * height)
            continue;
        s.mirrored = across.x() * up.y() - across.y() * up.x() > 0;
        return s;
    }
    return std::nullopt;
}

// The measurement of a scan; one that shows the page on its side or upside down is turned upright first
// when mayTurn.
CalibrationMeasurement measureUpright(const QImage& image, int printerDpi, bool mayTurn) {
    const GreyScan scan(image);

    // First levels from the whole scan: mostly paper, some ink.
    std::vector<int64_t> histogram(256, 0);
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x)
            ++histogram[size_t(scan.at(x, y))];
    const int64_t total = int64_t(scan.width()) * scan.height();
    auto percentile = [&](double part) {
        int64_t sum = 0;
        for (int g = 0; g < 256; ++g)
            if ((sum += histogram[size_t(g)]) > int64_t(part * double(total)))
                return g;
        return 255;
    };
    Levels levels{double(percentile(0.5)), double(percentile(0.002))};
    if (levels.white - levels.black < 40)
        throw CalibrationScanError{QStringLiteral("the scan has no contrast: no printed page shows on it")};
    const int threshold = int((levels.white + levels.black) / 2);

    // The four squares: the largest square blobs that lie as the page draws them.
    std::vector<Blob> blobs = squareBlobs(scan, threshold);
    std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.area > b.area; });
    // Bars widened into each other can make square blocks too, larger ones: the squares are told by where
    // they lie and by their size against their distances.
    blobs.resize(std::min<size_t>(blobs.size(), 40));
    std::vector<QPointF> centres;
    for (const Blob& b : blobs)
        centres.push_back(weightedCentre(scan, b, levels));
    std::optional<Squares> squares;
    bool mirrored = false;
    const size_t n = blobs.size();
    for (size_t i = 0; i < n && !squares; ++i)
        for (size_t j = i + 1; j < n && !squares; ++j)
            for (size_t k = j + 1; k < n && !squares; ++k)
                for (size_t l = k + 1; l < n && !squares; ++l) {
                    const int64_t most = blobs[i].area, least = blobs[l].area;
                    if (double(least) < 0.6 * double(most))
                        continue;
                    std::optional<Squares> s = arrange({centres[i], centres[j], centres[k], centres[l]});
                    // A square's side is 5 mm at the scale its distances give, give or take ink and blur.
                    const double side = s ? marks::kFiducialSideMm * distance(s->bottomLeft, s->scaleSquare) /
                                                (marks::kScaleSquareXMm - marks::kFiducialNearMm)
                                          : 0;
                    if (s && (std::sqrt(double(most)) > 1.4 * side || std::sqrt(double(least)) < 0.6 * side))
                        s.reset();
                    if (s && s->mirrored)
                        mirrored = true;
                    else if (s)
                        squares = s;
                }
    if (!squares && mirrored)
        throw CalibrationScanError{QStringLiteral("the scan shows the page mirrored")};
    if (!squares)
        throw CalibrationScanError{
            QStringLiteral("the four black squares of the calibration page are not on the scan (scan the "
                           "whole page, at 150 dpi or more)")};
    const QPointF topRight = squares->topRight, bottomLeft = squares->bottomLeft;
    const QPointF scaleSquare = squares->scaleSquare, bottomRight = squares->bottomRight;
    const QPointF across = bottomRight - bottomLeft;
    // A page scanned on its side or upside down: turned upright by whole quarters first.
    const int quarters = int(std::lround(std::atan2(across.y(), across.x()) / (M_PI / 2)));
    if (quarters != 0) {
        if (!mayTurn)
            throw CalibrationScanError{QStringLiteral(
                "the black squares on the scan do not lie as the calibration page draws them")};
        CalibrationMeasurement m =
            measureUpright(image.transformed(QTransform().rotate(-90.0 * quarters)), printerDpi, false);
        m.quarterTurns = (quarters % 4 + 4) % 4;
        return m;
    }

    PageToScan a;
    a.scale = distance(bottomLeft, scaleSquare) / (marks::kScaleSquareXMm - marks::kFiducialNearMm);
    const double rowLength = distance(bottomLeft, bottomRight),
                 columnLength = distance(topRight, bottomRight);
    const double turnRow = std::atan2(bottomRight.y() - bottomLeft.y(), bottomRight.x() - bottomLeft.x());
    const double turnColumn =
        std::atan2(bottomRight.y() - topRight.y(), bottomRight.x() - topRight.x()) - M_PI / 2;
    const double turn = (turnRow * rowLength + turnColumn * columnLength) / (rowLength + columnLength);
    a.cosT = std::cos(turn), a.sinT = std::sin(turn);
    const QSizeF pageMm(rowLength / a.scale + 2 * marks::kFiducialNearMm,
                        columnLength / a.scale + 2 * marks::kFiducialNearMm);
    const std::array<QPointF, 4> drawn = marks::fiducialCentres(pageMm);
    const QPointF found[4] = {topRight, bottomLeft, scaleSquare, bottomRight};
    // The squares must lie as the page draws them, within a millimetre.
    for (int k = 0; k < 4; ++k)
        a.shift += (found[k] - a.scale * a.turn(drawn[size_t(k)])) / 4;
    for (int k = 0; k < 4; ++k)
        if (distance(a.map(drawn[size_t(k)]), found[k]) > a.scale)
            throw CalibrationScanError{QStringLiteral(
                "the black squares on the scan do not lie as the calibration page draws them")};
    if (std::fabs(turn) > 5 * M_PI / 180)
        throw CalibrationScanError{
            QStringLiteral("the page is turned by %1 degrees on the scan: lay it straight (at most 5)")
                .arg(turn * 180 / M_PI, 0, 'f', 1)};

    // Ink and paper from the squares' insides and the blank rings around them.
    {
        std::vector<double> ink, paper;
        constexpr double half = marks::kFiducialSideMm / 2;
        for (int k : {0, 1, 3}) {
            forArea(a, drawn[size_t(k)], -0.6 * half, 0.6 * half, -0.6 * half, 0.6 * half,
                    [&](double, double, QPointF p) { ink.push_back(scan.sample(p)); });
            forArea(a, drawn[size_t(k)], -half - 3, half + 3, -half - 3, half + 3,
                    [&](double u, double v, QPointF p) {
                        if (std::max(std::fabs(u), std::fabs(v)) > half + 1.5)
                            paper.push_back(scan.sample(p));
                    });
        }
        levels = {median(paper), median(ink)};
        if (levels.white - levels.black < 40)
            throw CalibrationScanError{QStringLiteral("the black squares are too light on the scan")};
    }
    auto meanDarkness = [&](QPointF centre, double u1, double u2, double v1, double v2) {
        double sum = 0;
        int64_t n = 0;
        forArea(a, centre, u1, u2, v1, v2, [&](double, double, QPointF p) {
            sum += levels.darkness(scan.sample(p));
            ++n;
        });
        return n ? sum / double(n) : 0.0;
    };

    // The data strip: how the page was drawn.
    std::array<bool, marks::kStripBits> bits{};
    for (int k = 0; k < marks::kStripBits; ++k) {
        constexpr double r = marks::kStripCellMm * 0.3;
        bits[size_t(k)] = meanDarkness(marks::stripCell(pageMm, k), -r, r, -r, r) > 0.5;
    }
    const std::optional<CalibrationRecord> record = marks::decode(bits);
    if (!record)
        throw CalibrationScanError{QStringLiteral(
            "the calibration page's data strip (the small squares at the bottom) does not read: scan the "
            "page "
            "flat and in focus, at 150 dpi or more, from a page printed by this version of labelsheet")};
    CalibrationMeasurement m;
    m.page = *record;
    m.printerDpi = printerDpi > 0 ? printerDpi : record->snapDpi;
    m.scanDpi = a.scale * 25.4;
    m.turnDegrees = turn * 180 / M_PI;

    // The patch: mean darkness over whole pitches, from the middle of one space to the middle of another, is
    // the printed bar over the pitch, whatever the blur.
    {
        const marks::Patch patch = marks::patch(record->snapDpi);
        const double u1 = patch.leftMm + (patch.barMm + patch.pitchMm) / 2;
        const int pitches = marks::kPatchBars - 2;
        const double top = marks::bandTopMm(pageMm);
        const double d =
            meanDarkness({0, 0}, u1, u1 + pitches * patch.pitchMm, top + 1, top + marks::kBandHeightMm - 1);
        m.gainMm = d * patch.pitchMm - patch.barMm;
    }

    // The cross: the darkness-weighted middle of each arm, away from where the arms meet.
    QPointF cross(record->crossXMm, record->crossYMm);
    for (int pass = 0; pass < 2; ++pass) {
        double su = 0, sv = 0, wu = 0, wv = 0;
        constexpr double across = 0.8, near = 1.5, far = marks::kCrossArmMm - 0.5;
        auto weigh = [&](double grey) { return std::max(0.0, std::min(1.0, levels.darkness(grey)) - 0.15); };
        for (double sign : {-1.0, 1.0}) {
            forArea(a, cross, -across, across, sign > 0 ? near : -far, sign > 0 ? far : -near,
                    [&](double u, double, QPointF p) {
                        const double w = weigh(scan.sample(p));
                        su += w * u, wu += w;
                    });
            forArea(a, cross, sign > 0 ? near : -far, sign > 0 ? far : -near, -across, across,
                    [&](double, double v, QPointF p) {
                        const double w = weigh(scan.sample(p));
                        sv += w * v, wv += w;
                    });
        }
        const double armArea = 2 * (far - near) * marks::kCrossWidthMm * a.scale * a.scale * 4;
        if (wu < 0.2 * armArea || wv < 0.2 * armArea)
            throw CalibrationScanError{QStringLiteral("no cross at the grid origin on the scan")};
        cross += QPointF(su / wu, sv / wv);
    }

    // The paper's corner: where its edges show on a dark background, else the scan's corner.
    const double slope = std::tan(turn);
    const std::optional<double> left = edgeConstant(scan, threshold, true, slope);
    const std::optional<double> topEdge = edgeConstant(scan, threshold, false, -slope);
    m.leftEdgeSeen = left.has_value();
    m.topEdgeSeen = topEdge.has_value();
    // Left edge: x + slope y = L; top edge: y - slope x = T.
    const double l = left.value_or(0), t = topEdge.value_or(0);
    QPointF corner;
    if (left && topEdge)
        corner = {(l - slope * t) / (1 + slope * slope), (t + slope * l) / (1 + slope * slope)};
    else if (left)
        corner = {l, 0};
    else if (topEdge)
        corner = {0, t};
    const QPointF v = a.map(cross) - corner;
    const QPointF onPaper =
        QPointF(a.cosT * v.x() + a.sinT * v.y(), -a.sinT * v.x() + a.cosT * v.y()) / a.scale;
    m.crossXMm = onPaper.x();
    m.crossYMm = onPaper.y();
    return m;
}

// libpng writes its errors to standard error itself ("libpng error: Read Error"), bypassing Qt's messages:
// caught while a scan is read, they become part of the program's own message.
class CaughtStandardError {
public:
    CaughtStandardError() {
        std::fflush(stderr);
        caught_ = ::memfd_create("libpng", MFD_CLOEXEC);
        saved_ = caught_ >= 0 ? ::dup(STDERR_FILENO) : -1;
        if (saved_ >= 0 && ::dup2(caught_, STDERR_FILENO) < 0)
            restore();
    }
    ~CaughtStandardError() {
        restore();
        if (caught_ >= 0)
            ::close(caught_);
    }
    CaughtStandardError(const CaughtStandardError&) = delete;
    CaughtStandardError& operator=(const CaughtStandardError&) = delete;

    // Standard error as it was, and the lines written meanwhile (at most 4 KiB of them).
    QStringList lines() {
        restore();
        QByteArray text(4096, '\0');
        const ssize_t n = caught_ >= 0 ? ::pread(caught_, text.data(), size_t(text.size()), 0) : 0;
        text.resize(n > 0 ? qsizetype(n) : 0);
        QStringList out;
        for (const QString& line : QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << line.trimmed();
        return out;
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int caught_ = -1;
    int saved_ = -1;
};

} // namespace

CalibrationMeasurement measureCalibrationScan(const QImage& image, int printerDpi) {
    if (image.isNull() || image.width() < 100 || image.height() < 100)
        throw CalibrationScanError{QStringLiteral("the scan is empty or too small to hold the page")};
    try {
        return measureUpright(image, printerDpi, true);
    } catch (const CalibrationScanError&) {
        // A page seen from the back can pass for one whose marks do not read: if its mirror image reads,
        // that is the reason to give.
        bool readsMirrored = false;
        try {
            measureUpright(image.mirrored(true, false), printerDpi, true);
            readsMirrored = true;
        } catch (const CalibrationScanError&) {
        }
        if (readsMirrored)
            throw CalibrationScanError{QStringLiteral("the scan shows the page mirrored")};
        throw;
    }
}

namespace {

// The dot gain in whole dots of the printer, or to 0.005 mm when its resolution is unknown.
double proposedReduction(const CalibrationMeasurement& m) {
    if (m.printerDpi > 0)
        return std::max<long>(0, std::lround(m.gainMm / dotMm(m.printerDpi))) * dotMm(m.printerDpi);
    return std::max(0.0, std::round(m.gainMm / 0.005) * 0.005);
}

} // namespace

PrinterProfile proposedProfile(const CalibrationMeasurement& m) {
    // As the report's last line reads, and as the command line would take that line's values.
    auto hundredths = [](double mm) { return double(float(std::round(mm * 100) / 100)); };
    PrinterProfile profile;
    profile.offsetXMm = hundredths(-m.printerOffsetXMm());
    profile.offsetYMm = hundredths(-m.printerOffsetYMm());
    profile.barWidthReductionMm = std::round(proposedReduction(m) * 1000) / 1000;
    profile.snapDpi = m.printerDpi;
    return profile;
}

QStringList calibrationReport(const CalibrationMeasurement& m) {
    auto mm = [](double v, int decimals = 2) {
        // No "-0.00".
        const double shown = std::round(v * std::pow(10, decimals)) / std::pow(10, decimals);
        return QString::number(shown == 0 ? 0.0 : shown, 'f', decimals);
    };
    QStringList lines;
    lines << QStringLiteral("page: cross drawn at %1, %2 mm with offsets %3, %4 mm, %5")
                 .arg(mm(m.page.crossXMm), mm(m.page.crossYMm), mm(m.page.offsetXMm), mm(m.page.offsetYMm))
                 .arg(m.page.snapDpi > 0 ? QStringLiteral("snapped to %1 dpi").arg(m.page.snapDpi)
                                         : QStringLiteral("not snapped"));
    lines << QStringLiteral("scan: %1 dpi by the page's marks, page turned %2 degrees; the paper's corner "
                            "from %3")
                 .arg(m.scanDpi, 0, 'f', 1)
                 .arg(mm(m.turnDegrees + 90 * (m.quarterTurns > 2 ? m.quarterTurns - 4 : m.quarterTurns)))
                 .arg(m.leftEdgeSeen && m.topEdgeSeen ? QStringLiteral("its edges")
                      : m.leftEdgeSeen                ? QStringLiteral("its left edge and the scan's top")
                      : m.topEdgeSeen ? QStringLiteral("its top edge and the scan's left side")
                                      : QStringLiteral("the scan's corner"));
    const double dx = m.printerOffsetXMm(), dy = m.printerOffsetYMm();
    lines << QStringLiteral(
                 "offset: the cross printed at %1, %2 mm, %3 mm %4 and %5 mm %6 of where it was drawn")
                 .arg(mm(m.crossXMm), mm(m.crossYMm), mm(std::fabs(dx)))
                 .arg(dx < 0 ? QStringLiteral("left") : QStringLiteral("right"), mm(std::fabs(dy)),
                      dy < 0 ? QStringLiteral("up") : QStringLiteral("down"));
    QString gain = QStringLiteral("dot gain: bars print %1 mm %2 than drawn")
                       .arg(mm(std::fabs(m.gainMm), 3))
                       .arg(m.gainMm < 0 ? QStringLiteral("narrower") : QStringLiteral("wider"));
    if (m.printerDpi > 0)
        gain += QStringLiteral(" (%1 dots at %2 dpi)")
                    .arg(m.gainMm / dotMm(m.printerDpi), 0, 'f', 2)
                    .arg(m.printerDpi);
    else
        gain +=
            QStringLiteral("; the page was not snapped: give --printer-dpi N for a reduction in whole dots");
    const double reduction = proposedReduction(m);
    lines << gain;
    // The cross was drawn with the page's offsets in it: what is left to undo is the printer's own shift,
    // whatever offsets the page was printed with.
    QString options = QStringLiteral("--offset-x %1 --offset-y %2 --bar-width-reduction %3")
                          .arg(mm(-dx), mm(-dy), mm(reduction, 3));
    if (m.printerDpi > 0)
        options += QStringLiteral(" --snap-dpi %1").arg(m.printerDpi);
    lines << options;
    return lines;
}

CalibrationMeasurement printCalibrationMeasurement(const QString& scanPath, int printerDpi) {
    QFile file;
    // Only a regular file, opened without waiting: a FIFO or a folder is refused at once, with its reason.
    if (const OpenResult opened = openForReading(file, scanPath); opened.error != 0)
        throw CalibrationScanError{QStringLiteral("cannot read scan %1: %2").arg(scanPath, opened.reason())};
    QImageReader reader(&file);
    // A 600 dpi A4 scan in colour is 140 MB; Qt's default limit would refuse it.
    QImageReader::setAllocationLimit(1024);
    // A4 at 1200 dpi is 140 million pixels; the marks read from 150 dpi up.
    constexpr int64_t kMostPixels = 200'000'000;
    CaughtStandardError libraryText;
    const QSize size = reader.size();
    if (size.isValid() && int64_t(size.width()) * size.height() > kMostPixels)
        throw CalibrationScanError{QStringLiteral("scan %1 has %2 x %3 pixels, more than %4 million: scan at "
                                                  "600 dpi or less")
                                       .arg(scanPath)
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(kMostPixels / 1'000'000)};
    const QImage image = reader.read();
    const QStringList said = libraryText.lines();
    if (image.isNull())
        throw CalibrationScanError{
            QStringLiteral("cannot read scan %1: %2")
                .arg(scanPath, said.isEmpty() ? reader.errorString()
                                              : QStringLiteral("%1 (%2)").arg(
                                                    reader.errorString(), said.join(QStringLiteral("; "))))};
    for (const QString& line : said) {
        const QByteArray text = "labelsheet: " + escapeControls(line).toLocal8Bit() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    }
    const CalibrationMeasurement found = measureCalibrationScan(image, printerDpi);
    const QByteArray text = calibrationReport(found).join('\n').toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return found;
}
