// Reading a scan of the printed calibration page: corner squares for scale and turn, the data strip for how
// the page was drawn, the cross for the printer's offset and the patch's bars for its dot gain.
#include "calibration/calibration_scan.h"

#include "calibration/paper_edges.h"
#include "calibration/scan_tone.h"
#include "frame/job/draw_modules.h"

#include <QPointF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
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
    int nearest(QPointF p) const {
        return at(std::clamp(int(std::floor(p.x())), 0, w_ - 1),
                  std::clamp(int(std::floor(p.y())), 0, h_ - 1));
    }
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

// Where the paper lies on the scan: its edges on a dark background, else against the glass edges.
struct PaperPlacement {
    std::optional<double> paperTurn; // radians clockwise, from its edges
    QPointF corner;                  // the paper's top-left corner, scan pixels
    // No edge seen: the corner of a sheet turned as the marks are, pushed against the glass edges.
    QPointF turnedCorner;
    double cornerSigmaPx = 0.5, turnSigma = 0;
    bool leftSeen = false, topSeen = false;
};

QString sideName(Side side) {
    switch (side) {
    case Side::Left:
        return QStringLiteral("left");
    case Side::Top:
        return QStringLiteral("top");
    case Side::Right:
        return QStringLiteral("right");
    case Side::Bottom:
        return QStringLiteral("bottom");
    }
    return {};
}

[[noreturn]] void missingSide(Side side, double mm) {
    throw CalibrationScanError{
        QStringLiteral("the page's %1 edge is not on the scan (%2 mm of the page missing there, by its marks "
                       "and its size): scan the whole page")
            .arg(sideName(side))
            .arg(mm, 0, 'f', 1)};
}

// The marks' frame maps the page as the marks lay it out, which starts dropMm below the paper's top.
PaperPlacement placePaper(const GreyScan& scan, const ScanTone& tone, double k, QSizeF paperMm,
                          double marksTurn, const PageToScan& marksFrame, double dropMm) {
    const double white = tone.reflectance(tone.paper), black = tone.reflectance(tone.ink);
    const double dark = tone.grey((white + black) / 2);
    auto midway = [&](double background) { return tone.grey((tone.reflectance(background) + white) / 2); };
    auto grey = [&](int x, int y) { return scan.at(x, y); };
    const int w = scan.width(), h = scan.height();
    PaperEdge edges[4];
    for (Side side : {Side::Left, Side::Top, Side::Right, Side::Bottom})
        edges[int(side)] = findPaperEdge(side, w, h, grey, dark, midway);
    for (Side side : {Side::Left, Side::Top})
        if (edges[int(side)].kind == PaperEdge::Kind::Unclear)
            throw CalibrationScanError{
                QStringLiteral("the paper's %1 edge does not show as a straight line on the dark background: "
                               "lay the sheet flat with the background all around it, or close a white lid "
                               "and square the sheet in the glass's corner")
                    .arg(sideName(side))};
    const PaperEdge &left = edges[int(Side::Left)], &top = edges[int(Side::Top)],
                    &right = edges[int(Side::Right)], &bottom = edges[int(Side::Bottom)];
    auto seen = [](const PaperEdge& e) { return e.kind == PaperEdge::Kind::Seen; };

    PaperPlacement p;
    p.leftSeen = seen(left), p.topSeen = seen(top);
    const double W = paperMm.width() * k, H = paperMm.height() * k;
    // How far the page's marks put each side of the page beyond the scan, mm (printer offsets included).
    auto beyond = [&](Side side) {
        double most = -1e9;
        for (QPointF c : {QPointF(0, 0), QPointF(paperMm.width(), 0), QPointF(0, paperMm.height()),
                          QPointF(paperMm.width(), paperMm.height())}) {
            const QPointF q = marksFrame.map(c - QPointF(0, dropMm));
            const double out = side == Side::Left    ? -q.x()
                               : side == Side::Top   ? -q.y()
                               : side == Side::Right ? q.x() - w
                                                     : q.y() - h;
            most = std::max(most, out);
        }
        return most / marksFrame.scale;
    };
    const double tolerancePx = 1.0 * k; // paper is cut to its size within about a millimetre

    // The paper's turn from each edge seen, weighted by how well it is known.
    double sum = 0, weights = 0;
    for (Side side : {Side::Left, Side::Top, Side::Right, Side::Bottom}) {
        const PaperEdge& e = edges[int(side)];
        if (!seen(e))
            continue;
        const bool vertical = side == Side::Left || side == Side::Right;
        const double t = vertical ? -std::atan(e.b) : std::atan(e.b);
        const double weight = 1 / std::max(1e-12, e.sigmaB * e.sigmaB);
        sum += weight * t, weights += weight;
    }
    if (weights == 0) {
        // A white lid: nothing tells the paper's turn. Sheets pushed against the glass edges touch them with
        // the corner that sticks out furthest.
        const double s = std::sin(marksTurn);
        p.turnedCorner = s > 0 ? QPointF(H * s, 0) : QPointF(0, -W * s);
        p.corner = p.turnedCorner / 2;
        if (w < W - tolerancePx)
            missingSide(beyond(Side::Left) > beyond(Side::Right) ? Side::Left : Side::Right, (W - w) / k);
        if (h < H - tolerancePx)
            missingSide(beyond(Side::Top) > beyond(Side::Bottom) ? Side::Top : Side::Bottom, (H - h) / k);
        return p;
    }
    const double turn = sum / weights;
    p.paperTurn = turn;
    p.turnSigma = 1 / std::sqrt(weights);
    const double c = std::cos(turn), s = std::sin(turn);
    // Each edge with its own slope: the left as x = a + b y, the top as y = a + b x. A side without one lies
    // against the glass edge with the paper's outermost corner.
    QPointF corner;
    if (p.leftSeen && p.topSeen) {
        corner.setX((left.a + left.b * top.a) / (1 - left.b * top.b));
        corner.setY(top.a + top.b * corner.x());
    } else if (p.leftSeen) {
        corner.setY(std::max(0.0, -W * s));
        corner.setX(left.a + left.b * corner.y());
    } else if (p.topSeen) {
        corner.setX(std::max(0.0, H * s));
        corner.setY(top.a + top.b * corner.x());
    } else {
        corner = {std::max(0.0, H * s), std::max(0.0, -W * s)};
    }
    p.corner = corner;
    p.cornerSigmaPx = std::hypot(p.leftSeen ? left.sigmaA : 0.5, p.topSeen ? top.sigmaA : 0.5);

    // The far sides: where they show, they must be where the paper's size puts them; a near side taken at
    // the scan's border that is not the paper's is a page cut off there.
    const QPointF u(c, s), v(-s, c);
    const QPointF bottomLeft = corner + H * v, topRight = corner + W * u;
    if (seen(bottom)) {
        const double gap = bottomLeft.y() - (bottom.a + bottom.b * bottomLeft.x());
        if (!p.topSeen && gap > tolerancePx)
            missingSide(Side::Top, gap / k);
    } else if (bottomLeft.y() > h + tolerancePx || (topRight + H * v).y() > h + tolerancePx) {
        missingSide(!p.topSeen && beyond(Side::Top) > beyond(Side::Bottom) ? Side::Top : Side::Bottom,
                    (std::max(bottomLeft.y(), (topRight + H * v).y()) - h) / k);
    }
    if (seen(right)) {
        const double gap = topRight.x() - (right.a + right.b * topRight.y());
        if (!p.leftSeen && gap > tolerancePx)
            missingSide(Side::Left, gap / k);
    } else if (topRight.x() > w + tolerancePx || (topRight + H * v).x() > w + tolerancePx) {
        missingSide(!p.leftSeen && beyond(Side::Left) > beyond(Side::Right) ? Side::Left : Side::Right,
                    (std::max(topRight.x(), (topRight + H * v).x()) - w) / k);
    }
    return p;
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

// First levels from the whole scan: mostly paper, some ink.
Levels scanLevels(const GreyScan& scan) {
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
    const Levels levels{double(percentile(0.5)), double(percentile(0.002))};
    if (levels.white - levels.black < 40)
        throw CalibrationScanError{QStringLiteral("the scan has no contrast: no printed page shows on it")};
    return levels;
}

// The four squares: the largest square blobs that lie as the page draws them.
Squares findSquares(const GreyScan& scan, const Levels& levels) {
    const int threshold = int((levels.white + levels.black) / 2);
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
    // The largest blobs that lie like the squares decide, mirrored or not.
    for (size_t i = 0; i < n && !squares && !mirrored; ++i)
        for (size_t j = i + 1; j < n && !squares && !mirrored; ++j)
            for (size_t k = j + 1; k < n && !squares && !mirrored; ++k)
                for (size_t l = k + 1; l < n && !squares && !mirrored; ++l) {
                    const int64_t most = blobs[i].area, least = blobs[l].area;
                    if (double(least) < 0.6 * double(most))
                        continue;
                    std::optional<Squares> s = arrange({centres[i], centres[j], centres[k], centres[l]});
                    // A square's side is 5 mm at the scale its distances give, give or take ink and blur.
                    const double side = s ? marks::kFiducialSideMm * distance(s->bottomLeft, s->scaleSquare) /
                                                (marks::kScaleSquareXMm - marks::kFiducialNearMm)
                                          : 0;
                    // A set of small marks can lie like the squares at a tiny scale: the scan's resolution
                    // must be one a page can be read at.
                    constexpr double kLeastDpi = 100;
                    if (s && (std::sqrt(double(most)) > 1.4 * side || std::sqrt(double(least)) < 0.6 * side ||
                              side < marks::kFiducialSideMm * kLeastDpi / 25.4))
                        s.reset();
                    if (s && s->mirrored)
                        mirrored = true;
                    else if (s)
                        squares = s;
                }
    if (!squares && mirrored)
        throw CalibrationScanError{QStringLiteral("the scan shows the page mirrored")};
    if (!squares)
        throw CalibrationScanError{QStringLiteral(
            "the four black squares of the calibration page are not on the scan: a page "
            "printed without its marks has none (labelsheet said \"no marks for "
            "--measure-calibration\" as it printed it: make room for them and print it again); "
            "else scan the whole page, at 150 dpi or more")};
    return *squares;
}

// Where the page's marks lie on the scan: scale, turn and shift from the four squares, and the page they
// frame.
struct PageFrame {
    PageToScan a;
    double turn = 0;
    QSizeF pageMm;
    std::array<QPointF, 4> drawn; // the squares' centres on the page
    std::array<QPointF, 4> found; // and on the scan
};

PageFrame fitPageFrame(const Squares& squares) {
    const QPointF topRight = squares.topRight, bottomLeft = squares.bottomLeft;
    const QPointF scaleSquare = squares.scaleSquare, bottomRight = squares.bottomRight;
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
    const std::array<QPointF, 4> found = {topRight, bottomLeft, scaleSquare, bottomRight};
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

    return {a, turn, pageMm, drawn, found};
}

// Ink and paper from the squares' insides and the blank rings around them.
ScanTone squaresTone(const GreyScan& scan, const PageFrame& f, Levels& levels) {
    const PageToScan& a = f.a;
    const std::array<QPointF, 4>& drawn = f.drawn;
    ScanTone tone;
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
        tone.paper = levels.white, tone.ink = levels.black;
    }
    return tone;
}

// The data strip: how the page was drawn.
CalibrationRecord readDataStrip(const GreyScan& scan, const PageFrame& f, const Levels& levels) {
    const PageToScan& a = f.a;
    const QSizeF& pageMm = f.pageMm;
    auto meanDarkness = [&](QPointF centre, double u1, double u2, double v1, double v2) {
        double sum = 0;
        int64_t n = 0;
        forArea(a, centre, u1, u2, v1, v2, [&](double, double, QPointF p) {
            sum += levels.darkness(scan.sample(p));
            ++n;
        });
        return n ? sum / double(n) : 0.0;
    };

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
    return *record;
}

// The patch of bars beside the data strip: the printer's dot gain, and the scanner's tone curve when the
// page has the patch's second row.
void measureGain(const GreyScan& scan, const PageFrame& f, const CalibrationRecord& page, ScanTone& tone,
                 CalibrationMeasurement& m) {
    const PageToScan& a = f.a;
    const QSizeF& pageMm = f.pageMm;
    const CalibrationRecord* record = &page;
    // The patch, pitch by pitch from the middle of one space to the middle of the next: its mean darkness in
    // reflectance is the printed bar over the pitch, whatever the blur. Each scan pixel counts about four
    // times, as it is, so that the tone curve can be undone pixel by pixel.
    {
        const marks::Patch patch = marks::patch(*record);
        const double top = marks::bandTopMm(pageMm), middle = top + marks::kBandHeightMm / 2,
                     bottom = top + marks::kBandHeightMm;
        const int pitches = marks::kPatchBars - 2;
        std::vector<GreyHistogram> narrow(static_cast<size_t>(pitches)), wide(static_cast<size_t>(pitches));
        for (int k = 0; k < pitches; ++k) {
            const double u1 = patch.leftMm + (patch.barMm + patch.pitchMm) / 2 + k * patch.pitchMm;
            const double w1 = patch.leftMm + (patch.wideBarMm + patch.pitchMm) / 2 + k * patch.pitchMm;
            GreyHistogram& n = narrow[size_t(k)];
            GreyHistogram& w = wide[size_t(k)];
            n.fill(0), w.fill(0);
            if (patch.wideBarMm > 0) {
                forArea(a, {0, 0}, u1, u1 + patch.pitchMm, top + 1, middle - 1,
                        [&](double, double, QPointF p) { ++n[size_t(scan.nearest(p))]; });
                forArea(a, {0, 0}, w1, w1 + patch.pitchMm, middle + 1, bottom - 1,
                        [&](double, double, QPointF p) { ++w[size_t(scan.nearest(p))]; });
            } else {
                forArea(a, {0, 0}, u1, u1 + patch.pitchMm, top + 1, bottom - 1,
                        [&](double, double, QPointF p) { ++n[size_t(scan.nearest(p))]; });
            }
        }
        std::vector<double> gains;
        auto addGains = [&](const std::vector<GreyHistogram>& row, double barMm) {
            for (const GreyHistogram& h : row)
                gains.push_back(tone.meanDarkness(h) * patch.pitchMm - barMm);
        };
        double gammaPart = 0, modelPart = 0;
        if (patch.wideBarMm > 0) {
            // Every scan pixel of the patch's rows once, placed on the page.
            std::vector<PatchSample> samples;
            const double u0 = patch.leftMm - 0.4,
                         u1 = patch.leftMm + (marks::kPatchBars - 1) * patch.pitchMm + patch.wideBarMm + 0.4;
            double x1 = 1e18, y1 = 1e18, x2 = -1e18, y2 = -1e18;
            for (QPointF c : {QPointF(u0, top), QPointF(u1, top), QPointF(u0, bottom), QPointF(u1, bottom)}) {
                const QPointF q = a.map(c);
                x1 = std::min(x1, q.x()), y1 = std::min(y1, q.y()), x2 = std::max(x2, q.x()),
                y2 = std::max(y2, q.y());
            }
            for (int y = std::max(0, int(y1)); y <= std::min(scan.height() - 1, int(y2)); ++y)
                for (int x = std::max(0, int(x1)); x <= std::min(scan.width() - 1, int(x2)); ++x) {
                    const QPointF d = (QPointF(x + 0.5, y + 0.5) - a.shift) / a.scale;
                    const QPointF q(a.cosT * d.x() + a.sinT * d.y(), -a.sinT * d.x() + a.cosT * d.y());
                    if (q.x() < u0 || q.x() > u1)
                        continue;
                    if (q.y() > top + 1 && q.y() < middle - 1)
                        samples.push_back({q.x(), 0, scan.at(x, y)});
                    else if (q.y() > middle + 1 && q.y() < bottom - 1)
                        samples.push_back({q.x(), 1, scan.at(x, y)});
                }
            const std::optional<ToneFit> fit = fitToneFromBars(
                samples, {patch.leftMm, patch.pitchMm, {patch.barMm, patch.wideBarMm}, marks::kPatchBars},
                tone.paper, tone.ink, 1 / a.scale);
            if (!fit)
                throw CalibrationScanError{QStringLiteral(
                    "the patch of bars beside the data strip does not read as printed bars: scan the page "
                    "flat and in focus, at 300 dpi or more")};
            tone.gamma = fit->gamma;
            // The gain's share of the tone's doubt: the gain at the gamma one doubt away.
            ScanTone off = tone;
            off.gamma += std::max(fit->sigmaGamma, 0.005);
            double sumOff = 0, sumAt = 0;
            for (const GreyHistogram& h : narrow)
                sumOff += off.meanDarkness(h), sumAt += tone.meanDarkness(h);
            gammaPart = std::fabs(sumOff - sumAt) / double(narrow.size()) * patch.pitchMm;
            addGains(narrow, patch.barMm);
            const double narrowGain = std::accumulate(gains.begin(), gains.end(), 0.0) / double(gains.size());
            addGains(wide, patch.wideBarMm);
            const double wideGain =
                (std::accumulate(gains.begin(), gains.end(), 0.0) - narrowGain * double(narrow.size())) /
                double(wide.size());
            // What the model leaves: the two rows must agree, and so must the bars fitted with the blur.
            modelPart = std::hypot(narrowGain - wideGain, (narrowGain + wideGain) / 2 - fit->grownMm);
        } else {
            addGains(narrow, patch.barMm);
            m.gainKnown = false;
            m.gainUnknownWhy = QStringLiteral(
                "the page is of an earlier version, without the patch's second row that tells the scanner's "
                "tone: print the calibration page again to measure the gain");
        }
        m.toneGamma = tone.gamma;
        double mean = 0;
        for (double g : gains)
            mean += g;
        mean /= double(gains.size());
        double var = 0;
        for (double g : gains)
            var += (g - mean) * (g - mean);
        const double spread = std::sqrt(var / double(gains.size() - 1) / double(gains.size()));
        m.gainMm = mean;
        // Two standard errors of the pitches' spread and of the tone, what the model leaves, and a
        // twelfth of a scan pixel at each of a bar's two edges.
        const double resolutionPart = 2 * 0.08 / a.scale;
        m.gainUncertaintyMm = std::sqrt(std::pow(2 * spread, 2) + std::pow(2 * gammaPart, 2) +
                                        std::pow(modelPart, 2) + std::pow(resolutionPart, 2));
        if (record->snapDpi <= 0 && m.gainKnown) {
            m.gainKnown = false;
            m.gainUnknownWhy = QStringLiteral(
                "the page was not snapped, and a printer that fills every dot a bar touches widens its bars "
                "by up to a dot more than its ink does: print the page with --snap-dpi N for a reduction");
        }
    }
}

// Where the cross was printed, in mm of the page's marks, and how well it shows, in scan pixels.
struct CrossFound {
    QPointF cross;
    double doubtPx = 0;
};

CrossFound findCross(const GreyScan& scan, const PageFrame& f, const CalibrationRecord& page,
                     const ScanTone& tone) {
    const PageToScan& a = f.a;
    const CalibrationRecord* record = &page;
    // The cross: the darkness-weighted middle of each arm, away from where the arms meet; each arm's two
    // halves apart tell how well it shows.
    QPointF cross(record->crossXMm, record->crossYMm - record->dropMm);
    double crossDoubtPx = 0;
    for (int pass = 0; pass < 2; ++pass) {
        double su[2] = {0, 0}, sv[2] = {0, 0}, wu[2] = {0, 0}, wv[2] = {0, 0};
        constexpr double across = 0.8, near = 1.5, far = marks::kCrossArmMm - 0.5;
        auto weigh = [&](double grey) { return std::max(0.0, std::min(1.0, tone.darkness(grey)) - 0.15); };
        for (int side = 0; side < 2; ++side) {
            const double sign = side ? 1.0 : -1.0;
            forArea(a, cross, -across, across, sign > 0 ? near : -far, sign > 0 ? far : -near,
                    [&](double u, double, QPointF p) {
                        const double w = weigh(scan.sample(p));
                        su[side] += w * u, wu[side] += w;
                    });
            forArea(a, cross, sign > 0 ? near : -far, sign > 0 ? far : -near, -across, across,
                    [&](double, double v, QPointF p) {
                        const double w = weigh(scan.sample(p));
                        sv[side] += w * v, wv[side] += w;
                    });
        }
        const double armArea = (far - near) * marks::kCrossWidthMm * a.scale * a.scale * 4;
        if (std::min({wu[0], wu[1], wv[0], wv[1]}) < 0.2 * armArea)
            throw CalibrationScanError{QStringLiteral("no cross at the grid origin on the scan")};
        cross += QPointF((su[0] + su[1]) / (wu[0] + wu[1]), (sv[0] + sv[1]) / (wv[0] + wv[1]));
        crossDoubtPx = std::hypot(su[0] / wu[0] - su[1] / wu[1], sv[0] / wv[0] - sv[1] / wv[1]) / 2 * a.scale;
    }

    return {cross, crossDoubtPx};
}

// The printed cross placed on the paper: the printer's offset, with its doubt, and what was found for a
// picture of it.
void placeOnPaper(const GreyScan& scan, const PageFrame& f, const CalibrationRecord& page,
                  const ScanTone& tone, const CrossFound& printedCross, CalibrationMeasurement& m) {
    const PageToScan& a = f.a;
    const std::array<QPointF, 4>& drawn = f.drawn;
    const std::array<QPointF, 4>& found = f.found;
    const double turn = f.turn;
    const QSizeF& pageMm = f.pageMm;
    const QPointF topRight = found[0], bottomLeft = found[1], scaleSquare = found[2], bottomRight = found[3];
    const QPointF cross = printedCross.cross;
    const double crossDoubtPx = printedCross.doubtPx;
    const CalibrationRecord* record = &page;
    // The squares' distances from where the fit puts them: how well the page's frame is known.
    double fitRmsPx = 0;
    for (int k = 0; k < 4; ++k) {
        const double d = distance(a.map(drawn[size_t(k)]), found[k]);
        fitRmsPx += d * d / 4;
    }
    fitRmsPx = std::sqrt(fitRmsPx);

    // The scanner's own resolution: a standard one near what the marks give, so that the printer's scale
    // shows; else the marks' (the printer's scale then taken as exact).
    double pxPerMm = a.scale;
    for (double dpi : {75.0, 100.0, 150.0, 200.0, 240.0, 300.0, 400.0, 600.0, 720.0, 800.0, 1200.0, 2400.0})
        if (std::fabs(a.scale * 25.4 / dpi - 1) < 0.015)
            pxPerMm = dpi / 25.4, m.scale = a.scale / pxPerMm;
    m.found.pxPerMm = pxPerMm;
    // The paper is the page; the marks may have been moved in from its edges.
    const QSizeF paperMm(pageMm.width(), pageMm.height() + record->liftMm + record->dropMm);
    m.found.paperMm = paperMm;

    PaperPlacement placement = placePaper(scan, tone, pxPerMm, paperMm, turn, a, record->dropMm);
    m.leftEdgeSeen = placement.leftSeen;
    m.topEdgeSeen = placement.topSeen;

    // The cross on the paper, for one placement of it.
    const QPointF crossOnScan = a.map(cross);
    auto onPaper = [&](QPointF corner, double paperTurn) {
        const QPointF v = crossOnScan - corner;
        const double c = std::cos(paperTurn), s = std::sin(paperTurn);
        return QPointF(c * v.x() + s * v.y(), -s * v.x() + c * v.y()) / pxPerMm;
    };
    QPointF crossMm;
    if (placement.paperTurn) {
        crossMm = onPaper(placement.corner, *placement.paperTurn);
        m.paperTurnDegrees = *placement.paperTurn * 180 / M_PI;
        m.skewDegrees = m.turnDegrees - *m.paperTurnDegrees;
        m.found.paperTurn = *placement.paperTurn;
        m.found.corner = placement.corner;
    } else {
        // A white lid: the sheet squared in the corner and the printer skewing, or the sheet turned against
        // the glass edges and the printer straight. Half-way between, with half the difference as doubt.
        const QPointF squared = onPaper({0, 0}, 0), turned = onPaper(placement.turnedCorner, turn);
        crossMm = (squared + turned) / 2;
        m.whiteLidAmbiguityMm = distance(squared, turned) / 2;
        m.found.paperTurn = turn / 2;
        m.found.corner = placement.turnedCorner / 2;
    }
    m.crossXMm = crossMm.x();
    m.crossYMm = crossMm.y();
    m.found.squares = {topRight, bottomLeft, scaleSquare, bottomRight};
    m.found.crossPrinted = crossOnScan;
    m.found.marksTurn = turn;
    {
        const double c = std::cos(m.found.paperTurn), s = std::sin(m.found.paperTurn);
        const QPointF d = QPointF(record->crossXMm, record->crossYMm) * pxPerMm;
        m.found.crossDrawn = m.found.corner + QPointF(c * d.x() - s * d.y(), s * d.x() + c * d.y());
    }
    m.found.edges = placement.paperTurn.has_value();
    for (QPointF corner : {QPointF(0, 0), QPointF(paperMm.width(), 0), QPointF(0, paperMm.height()),
                           QPointF(paperMm.width(), paperMm.height())})
        m.farthestMm = std::max(m.farthestMm, distance(corner, QPointF(record->crossXMm, record->crossYMm)));

    // The offset's doubt: the cross, the frame of the marks and the paper's corner, two standard errors
    // each, and a quarter pixel of the scan for what no residual shows; half a printer dot, where it put
    // the cross's edges; the white lid's half difference on top.
    const double crossDistancePx = distance(crossOnScan, placement.corner);
    const double random = std::sqrt(std::pow(2 * crossDoubtPx, 2) + std::pow(fitRmsPx, 2) +
                                    std::pow(2 * placement.cornerSigmaPx, 2) +
                                    std::pow(2 * placement.turnSigma * crossDistancePx, 2) + 0.25 * 0.25) /
                          pxPerMm;
    const double dotPart = m.printerDpi > 0 ? dotMm(m.printerDpi) / 2 : 0;
    m.offsetUncertaintyMm =
        std::sqrt(random * random + dotPart * dotPart + m.whiteLidAmbiguityMm * m.whiteLidAmbiguityMm);
}

// The measurement of a scan; one that shows the page on its side or upside down is turned upright first
// when mayTurn.
CalibrationMeasurement measureUpright(const QImage& image, double printerDpi, bool mayTurn) {
    const GreyScan scan(image);
    Levels levels = scanLevels(scan);
    const Squares squares = findSquares(scan, levels);
    const QPointF bottomLeft = squares.bottomLeft, bottomRight = squares.bottomRight;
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

    const PageFrame frame = fitPageFrame(squares);
    ScanTone tone = squaresTone(scan, frame, levels);
    const CalibrationRecord record = readDataStrip(scan, frame, levels);
    CalibrationMeasurement m;
    m.page = record;
    m.printerDpi = printerDpi > 0 ? printerDpi : record.snapDpi;
    m.scanDpi = frame.a.scale * 25.4;
    m.turnDegrees = frame.turn * 180 / M_PI;
    measureGain(scan, frame, record, tone, m);
    placeOnPaper(scan, frame, record, tone, findCross(scan, frame, record, tone), m);
    return m;
}

} // namespace

CalibrationMeasurement measureCalibrationScan(const QImage& image, double printerDpi) {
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
    if (!m.gainKnown)
        return 0;
    if (m.printerDpi > 0)
        return std::max<long>(0, std::lround(m.gainMm / dotMm(m.printerDpi))) * dotMm(m.printerDpi);
    return std::max(0.0, std::round(m.gainMm / 0.005) * 0.005);
}

QString dpiText(double dpi) {
    return QString::number(dpi, 'g', 6);
}

QString mm(double v, int decimals = 2) {
    // No "-0.00".
    const double shown = std::round(v * std::pow(10, decimals)) / std::pow(10, decimals);
    return QString::number(shown == 0 ? 0.0 : shown, 'f', decimals);
}

// Where a skew or scale moves the page's farthest corner past what an offset at the cross makes up for.
constexpr double kMostMoveMm = 0.3;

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

std::optional<QString> doubtRefusal(const CalibrationMeasurement& m) {
    QStringList poor;
    if (m.offsetUncertaintyMm > kMostOffsetDoubtMm) {
        if (m.whiteLidAmbiguityMm > kMostOffsetDoubtMm / 2)
            poor
                << QStringLiteral(
                       "the page shows turned %1 degrees on a white lid, which hides the paper's edges: a "
                       "sheet "
                       "lying turned and a printer that skews look the same, and they put the paper's corner "
                       "%2 mm apart. Scan again with a dark lid (or a black sheet over the page, or the lid "
                       "open), or with the sheet squared in the glass's corner")
                       .arg(mm(m.turnDegrees))
                       .arg(mm(2 * m.whiteLidAmbiguityMm));
        else
            poor << QStringLiteral(
                        "the cross and the paper's corner are seen too roughly for the offset "
                        "(+- %1 mm, at most %2): scan the page flat and in focus, at 300 dpi or more")
                        .arg(mm(m.offsetUncertaintyMm))
                        .arg(mm(kMostOffsetDoubtMm));
    }
    if (m.gainKnown && m.printerDpi > 0 && m.gainUncertaintyMm / dotMm(m.printerDpi) > kMostGainDoubtDots)
        poor << QStringLiteral(
                    "the patch of bars beside the data strip is seen too roughly for the dot gain "
                    "(+- %1 dots, at most %2): scan the page flat and in focus, at 300 dpi or more, "
                    "as PNG or JPEG of quality 75 or more")
                    .arg(m.gainUncertaintyMm / dotMm(m.printerDpi), 0, 'f', 2)
                    .arg(kMostGainDoubtDots);
    if (poor.isEmpty())
        return std::nullopt;
    return QStringLiteral("the scan is not sure enough to propose options: ") +
           poor.join(QStringLiteral("; "));
}

QStringList calibrationReport(const CalibrationMeasurement& m) {
    QStringList lines;
    lines << QStringLiteral("page: cross drawn at %1, %2 mm with offsets %3, %4 mm, %5")
                 .arg(mm(m.page.crossXMm), mm(m.page.crossYMm), mm(m.page.offsetXMm), mm(m.page.offsetYMm))
                 .arg(m.page.snapDpi > 0 ? QStringLiteral("snapped to %1 dpi").arg(dpiText(m.page.snapDpi))
                                         : QStringLiteral("not snapped"));
    const QString corner = m.leftEdgeSeen && m.topEdgeSeen ? QStringLiteral("its edges")
                           : m.leftEdgeSeen ? QStringLiteral("its left edge and the glass's top edge")
                           : m.topEdgeSeen  ? QStringLiteral("its top edge and the glass's left edge")
                           : m.paperTurnDegrees
                               ? QStringLiteral("the glass's corner, the sheet's turn from its edges")
                               : QStringLiteral("the glass's corner (a white lid)");
    lines << QStringLiteral("scan: %1 dpi by the page's marks, page turned %2 degrees; the paper's corner "
                            "from %3; scanner tone gamma %4")
                 .arg(m.scanDpi, 0, 'f', 1)
                 .arg(mm(m.turnDegrees + 90 * (m.quarterTurns > 2 ? m.quarterTurns - 4 : m.quarterTurns)))
                 .arg(corner)
                 .arg(m.toneGamma, 0, 'f', 2);
    const double dx = m.printerOffsetXMm(), dy = m.printerOffsetYMm();
    lines << QStringLiteral("offset: the cross printed at %1, %2 mm, %3 mm %4 and %5 mm %6 of where it was "
                            "drawn (+- %7 mm)")
                 .arg(mm(m.crossXMm), mm(m.crossYMm), mm(std::fabs(dx)))
                 .arg(dx < 0 ? QStringLiteral("left") : QStringLiteral("right"), mm(std::fabs(dy)),
                      dy < 0 ? QStringLiteral("up") : QStringLiteral("down"), mm(m.offsetUncertaintyMm));
    QString gain = QStringLiteral("dot gain: bars print %1 mm %2 than drawn")
                       .arg(mm(std::fabs(m.gainMm), 3))
                       .arg(m.gainMm < 0 ? QStringLiteral("narrower") : QStringLiteral("wider"));
    if (m.printerDpi > 0)
        gain += QStringLiteral(" (%1 +- %2 dots at %3 dpi)")
                    .arg(m.gainMm / dotMm(m.printerDpi), 0, 'f', 2)
                    .arg(m.gainUncertaintyMm / dotMm(m.printerDpi), 0, 'f', 2)
                    .arg(dpiText(m.printerDpi));
    else
        gain += QStringLiteral(" (+- %1 mm)").arg(mm(m.gainUncertaintyMm, 3));
    if (!m.gainKnown)
        gain += QStringLiteral("; no reduction proposed: ") + m.gainUnknownWhy;
    else if (m.printerDpi <= 0)
        gain += QStringLiteral("; give --printer-dpi N for a reduction in whole dots");
    lines << gain;
    // The printer's turn and scale: an offset at the cross cannot make up for them elsewhere on the sheet.
    QStringList skew;
    if (m.skewDegrees)
        skew << QStringLiteral("the printer turns the page %1 degrees").arg(*m.skewDegrees, 0, 'f', 2);
    else
        skew << QStringLiteral(
                    "the page's turn of %1 degrees is the sheet's or the printer's (a white lid hides "
                    "the paper's edges)")
                    .arg(m.turnDegrees, 0, 'f', 2);
    if (m.scale)
        skew << QStringLiteral("scales it %1 %").arg(*m.scale * 100, 0, 'f', 2);
    else
        skew << QStringLiteral("its scale unknown (the scan's resolution is not a usual one)");
    QString moves;
    if (m.skewDegrees) {
        const double by = m.farthestMm * std::fabs(*m.skewDegrees) * M_PI / 180;
        if (by > kMostMoveMm)
            moves +=
                QStringLiteral("; the turn moves the page's farthest labels %1 mm from where the offsets put "
                               "them, which no offset makes up for: straighten the paper guide")
                    .arg(mm(by, 1));
    }
    if (m.scale) {
        const double by = m.farthestMm * std::fabs(*m.scale - 1);
        if (by > kMostMoveMm)
            moves +=
                QStringLiteral("; the scale moves the page's farthest labels %1 mm: snap to the printer's "
                               "exact resolution (--snap-dpi, in dots per inch, e.g. 203.2 for 8 dots a mm)")
                    .arg(mm(by, 1));
    }
    lines << QStringLiteral("skew: ") + skew.join(QStringLiteral(" and ")) + moves;
    // The cross was drawn with the page's offsets in it: what is left to undo is the printer's own shift,
    // whatever offsets the page was printed with.
    QString options = QStringLiteral("--offset-x %1 --offset-y %2").arg(mm(-dx), mm(-dy));
    if (m.gainKnown)
        options += QStringLiteral(" --bar-width-reduction %1").arg(mm(proposedReduction(m), 3));
    if (m.printerDpi > 0)
        options += QStringLiteral(" --snap-dpi %1").arg(dpiText(m.printerDpi));
    lines << options;
    return lines;
}
