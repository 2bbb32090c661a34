// The paper's edges on a dark background: the first crossing from background to paper on each scan line,
// fitted as a line with outliers (marks at the paper's edge, dust) dropped.
#include "calibration/paper_edges.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Fit {
    double a = 0, b = 0, sigmaA = 0, sigmaB = 0, rms = 0, mean = 0;
    int n = 0;
};

Fit fitLine(const std::vector<QPointF>& points) {
    Fit f;
    f.n = int(points.size());
    if (f.n < 3)
        return f;
    double sx = 0, sy = 0;
    for (const QPointF& p : points)
        sx += p.x(), sy += p.y();
    const double mx = sx / f.n, my = sy / f.n;
    double sxx = 0, sxy = 0;
    for (const QPointF& p : points)
        sxx += (p.x() - mx) * (p.x() - mx), sxy += (p.x() - mx) * (p.y() - my);
    f.b = sxx > 0 ? sxy / sxx : 0;
    f.mean = mx;
    double ss = 0;
    for (const QPointF& p : points) {
        const double r = p.y() - (my + f.b * (p.x() - mx));
        ss += r * r;
    }
    f.rms = std::sqrt(ss / (f.n - 2));
    // a at along = 0; its error grows with the distance from the points' middle.
    f.a = my - f.b * mx;
    f.sigmaB = sxx > 0 ? f.rms / std::sqrt(sxx) : 1;
    f.sigmaA = std::sqrt(f.rms * f.rms / f.n + mx * mx * f.sigmaB * f.sigmaB);
    return f;
}

} // namespace

PaperEdge findPaperEdge(Side side, int w, int h, const std::function<int(int, int)>& grey, double dark,
                        const std::function<double(double)>& midway) {
    const bool vertical = side == Side::Left || side == Side::Right;
    const bool far = side == Side::Right || side == Side::Bottom;
    const int lines = vertical ? h : w, depthMax = vertical ? w : h;
    // along the line, k steps in from the side
    auto at = [&](int k, int line) {
        const int across = far ? depthMax - 1 - k : k;
        return vertical ? grey(across, line) : grey(line, across);
    };
    PaperEdge edge;
    // A dark background shows along nearly all of the side; marks printed at the paper's edge are short
    // and apart, so they do not.
    const int band = std::max(2, depthMax / 400);
    int darkLines = 0, counted = 0;
    const int step = std::max(1, lines / 600);
    std::vector<int> background;
    for (int line = lines / 10; line < 9 * lines / 10; line += step) {
        bool allDark = true;
        for (int k = 0; k < band && allDark; ++k)
            allDark = at(k, line) < dark;
        if (allDark)
            background.push_back(at(0, line));
        darkLines += allDark;
        ++counted;
    }
    if (counted == 0 || darkLines < 0.8 * counted)
        return edge;
    edge.kind = PaperEdge::Kind::Unclear;
    std::nth_element(background.begin(), background.begin() + std::ptrdiff_t(background.size() / 2),
                     background.end());
    const double threshold = midway(background[background.size() / 2]);
    std::vector<QPointF> points; // (along, across)
    const int depth = depthMax / 3;
    for (int line = lines / 10; line < 9 * lines / 10; line += step) {
        for (int k = 1; k < depth; ++k) {
            const int g0 = at(k - 1, line), g1 = at(k, line);
            if (g0 < threshold && g1 >= threshold) {
                const double inward = k - 0.5 + (threshold - g0) / double(g1 - g0);
                const double across = far ? depthMax - inward : inward;
                points.emplace_back(line + 0.5, across);
                break;
            }
        }
    }
    if (points.size() < 0.5 * counted || points.size() < 20)
        return edge;
    // Marks printed at the paper's edge (the rulers' ticks, when the printer shifts the page off it) hide the
    // edge on their lines and put the crossing further in, never further out: the edge is the outer
    // envelope. Fit all, keep the outer 40 %, fit again, then keep what lies near that line.
    const double inward = far ? -1 : 1;
    Fit fit = fitLine(points);
    std::vector<QPointF> kept;
    {
        std::vector<std::pair<double, QPointF>> byDepth;
        for (const QPointF& p : points)
            byDepth.emplace_back(inward * (p.y() - (fit.a + fit.b * p.x())), p);
        std::sort(byDepth.begin(), byDepth.end(),
                  [](const auto& l, const auto& r) { return l.first < r.first; });
        for (size_t k = 0; k < byDepth.size() * 2 / 5; ++k)
            kept.push_back(byDepth[k].second);
        fit = fitLine(kept);
    }
    for (int pass = 0; pass < 3; ++pass) {
        const double limit = std::max(0.5, 4 * fit.rms);
        kept.clear();
        for (const QPointF& p : points)
            if (std::fabs(p.y() - (fit.a + fit.b * p.x())) <= limit)
                kept.push_back(p);
        if (kept.size() < 0.35 * counted)
            return edge;
        fit = fitLine(kept);
    }
    if (fit.n < 20 || fit.rms > 2)
        return edge;
    edge.kind = PaperEdge::Kind::Seen;
    edge.a = fit.a, edge.b = fit.b, edge.sigmaA = fit.sigmaA, edge.sigmaB = fit.sigmaB, edge.rmsPx = fit.rms;
    edge.alongMean = fit.mean;
    edge.points = fit.n;
    return edge;
}
