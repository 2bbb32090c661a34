// A scanner's tone curve: its grey levels turned back into how much light the paper reflected, measured from
// the calibration page's own marks. Widths measured from darkness are right only in reflectance.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The grey levels (0 to 255) of a region, counted.
using GreyHistogram = std::array<int64_t, 256>;

struct ScanTone {
    double gamma = 1;            // grey / 255 = reflectance ^ (1 / gamma)
    double paper = 255, ink = 0; // the grey levels of bare paper and of solid ink

    double reflectance(double grey) const;
    // The grey level that reflects `r`.
    double grey(double r) const;
    // 0 for paper, 1 for ink, in reflectance; not clamped, so noise averages out over an area.
    double darkness(double grey) const;
    double meanDarkness(const GreyHistogram& h) const;
};

// One scan pixel of the patch: where it lies along the patch's rows (mm, on the page), its row (0 narrow
// bars, 1 wide) and its grey level.
struct PatchSample {
    double u;
    int row;
    int grey;
};
struct PatchBars {
    double leftMm, pitchMm;
    double barMm[2]; // the narrow and the wide row's bars as drawn
    int bars;
};

// The scanner's gamma: the one at which the patch's bars, turned into reflectance, look like sharp bars
// (each a little wider by the printer's ink) seen through a symmetric blur. A wrong gamma makes every edge
// lopsided, light on one side of it and dark on the other, which no blur does.
struct ToneFit {
    double gamma = 1;
    double sigmaGamma = 0; // half the difference of the two rows' own fits
    double blurMm = 0;
    double grownMm = 0; // how much wider the fitted bars are than drawn
};
std::optional<ToneFit> fitToneFromBars(const std::vector<PatchSample>& samples, const PatchBars& bars,
                                       double paper, double ink, double pixelMm);
