// A scanner's tone curve from the calibration page: the gamma at which the patch's two rows differ in
// darkness by what their drawn widths say.
#include "calibration/scan_tone.h"

#include <algorithm>
#include <cmath>

double ScanTone::reflectance(double grey) const {
    return std::pow(std::clamp(grey, 0.0, 255.0) / 255, gamma);
}

double ScanTone::grey(double r) const {
    return 255 * std::pow(std::clamp(r, 0.0, 1.0), 1 / gamma);
}

double ScanTone::darkness(double g) const {
    const double white = reflectance(paper), black = reflectance(ink);
    return (white - reflectance(g)) / (white - black);
}

double ScanTone::meanDarkness(const GreyHistogram& h) const {
    double sum = 0;
    int64_t n = 0;
    for (int g = 0; g < 256; ++g) {
        if (h[size_t(g)] == 0)
            continue;
        sum += double(h[size_t(g)]) * darkness(g);
        n += h[size_t(g)];
    }
    return n ? sum / double(n) : 0;
}

namespace {

double normalCdf(double x) {
    return 0.5 * std::erfc(-x / M_SQRT2);
}

// The bars' darkness at u: each bar of the row grown by `left` and `right`, blurred by `blur` (mm).
double modelDarkness(const PatchBars& bars, int row, double u, double left, double right, double blur) {
    const int k = std::clamp(int(std::floor((u - bars.leftMm) / bars.pitchMm)), 0, bars.bars - 1);
    double d = 0;
    for (int j = std::max(0, k - 1); j <= std::min(bars.bars - 1, k + 1); ++j) {
        const double l = bars.leftMm + j * bars.pitchMm - left,
                     r = bars.leftMm + j * bars.pitchMm + bars.barMm[row] + right;
        d += normalCdf((u - l) / blur) - normalCdf((u - r) / blur);
    }
    return d;
}

struct BarFit {
    double sse = 0, left = 0, right = 0, blur = 0;
};

// The best bars for the samples at one gamma (Gauss-Newton on left, right and blur). The residuals are in
// grey levels, as the scan holds them, so that its noise weighs the same at every gamma.
BarFit fitBars(const std::vector<PatchSample>& samples, const ScanTone& tone, const PatchBars& bars,
               int onlyRow, double pixelMm) {
    const double white = tone.reflectance(tone.paper), black = tone.reflectance(tone.ink);
    double p[3] = {0, 0, pixelMm};
    auto residuals = [&](const double* q, std::vector<double>& out) {
        out.clear();
        double sse = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (onlyRow >= 0 && samples[i].row != onlyRow)
                continue;
            const double d =
                modelDarkness(bars, samples[i].row, samples[i].u, q[0], q[1], std::max(q[2], 0.05 * pixelMm));
            const double r = samples[i].grey - tone.grey(white - d * (white - black));
            out.push_back(r);
            sse += r * r;
        }
        return sse;
    };
    std::vector<double> r0, r1;
    double sse = residuals(p, r0);
    for (int iteration = 0; iteration < 12; ++iteration) {
        // The Jacobian by differences, the normal equations solved by Cramer's rule.
        std::vector<double> jac[3];
        const double h[3] = {0.001, 0.001, 0.001};
        for (int k = 0; k < 3; ++k) {
            double q[3] = {p[0], p[1], p[2]};
            q[k] += h[k];
            residuals(q, r1);
            jac[k].resize(r0.size());
            for (size_t i = 0; i < r0.size(); ++i)
                jac[k][i] = (r0[i] - r1[i]) / h[k];
        }
        double a[3][3] = {}, b[3] = {};
        for (size_t i = 0; i < r0.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                b[k] += jac[k][i] * r0[i];
                for (int l = 0; l < 3; ++l)
                    a[k][l] += jac[k][i] * jac[l][i];
            }
        auto det3 = [](double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double d = det3(a);
        if (std::fabs(d) < 1e-30)
            break;
        double step[3];
        for (int k = 0; k < 3; ++k) {
            double m[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] = j == k ? b[i] : a[i][j];
            step[k] = det3(m) / d;
        }
        double q[3] = {p[0] + step[0], p[1] + step[1], std::max(p[2] + step[2], 0.05 * pixelMm)};
        const double now = residuals(q, r1);
        if (now > sse)
            break;
        std::copy(q, q + 3, p);
        r0 = r1;
        const bool settled = sse - now < 1e-9 * sse;
        sse = now;
        if (settled)
            break;
    }
    return {sse, p[0], p[1], p[2]};
}

// The gamma where fits of the samples at each gamma leave the least, found on a grid and refined by a
// parabola through the best three.
std::optional<BarFit> bestGamma(const std::vector<PatchSample>& samples, const PatchBars& bars, double paper,
                                double ink, double pixelMm, int onlyRow, double* gamma) {
    constexpr double kLeast = 0.7, kMost = 3.4, kStep = 0.1;
    std::vector<double> gammas, sses;
    std::vector<BarFit> fits;
    for (double g = kLeast; g <= kMost + 1e-9; g += kStep) {
        fits.push_back(fitBars(samples, ScanTone{g, paper, ink}, bars, onlyRow, pixelMm));
        gammas.push_back(g);
        sses.push_back(fits.back().sse);
    }
    const size_t best = size_t(std::min_element(sses.begin(), sses.end()) - sses.begin());
    double at = gammas[best];
    if (best > 0 && best + 1 < sses.size()) {
        const double a = sses[best - 1], b = sses[best], c = sses[best + 1];
        const double curve = a - 2 * b + c;
        if (curve > 0)
            at += kStep * 0.5 * (a - c) / curve;
    }
    *gamma = at;
    return fits[best];
}

} // namespace

std::optional<ToneFit> fitToneFromBars(const std::vector<PatchSample>& samples, const PatchBars& bars,
                                       double paper, double ink, double pixelMm) {
    if (samples.size() < 100 || paper - ink < 20)
        return std::nullopt;
    // Some 20,000 pixels tell the tone as well as all of a 600 dpi scan's, in a tenth of the time.
    constexpr size_t kEnough = 20000;
    std::vector<PatchSample> some;
    const size_t every = (samples.size() + kEnough - 1) / kEnough;
    for (size_t i = 0; i < samples.size(); i += every)
        some.push_back(samples[i]);
    ToneFit fit;
    double narrow = 1, wide = 1;
    const std::optional<BarFit> both = bestGamma(some, bars, paper, ink, pixelMm, -1, &fit.gamma);
    bestGamma(some, bars, paper, ink, pixelMm, 0, &narrow);
    bestGamma(some, bars, paper, ink, pixelMm, 1, &wide);
    if (!both)
        return std::nullopt;
    fit.sigmaGamma = std::fabs(narrow - wide) / 2;
    fit.blurMm = both->blur;
    fit.grownMm = both->left + both->right;
    return fit;
}
