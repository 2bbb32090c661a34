// The bar module renderer: the only code that turns modules into boxes.
#pragma once

#include "frame/job/symbology.h"

// Draws one box per module at the cursor ("0" white, anything else black) and advances CursorX. With a
// BarAdjustment (labelsheet only) the module width may be snapped to a dot grid and bars drawn narrower.
void DrawModules(const QString& modules, LabelContext& ctx);
void DrawModules(QStringView modules, LabelContext& ctx);

// The bar-width rule, for the renderer and everything that sizes or checks its bars: the module as the
// settings give it (LineThickness, or the fixed 0.325 mm) ...
double nominalModuleWidthMm(const RendererVariant& variant, const Module1::SettingsRecord& settings);
// ... and as drawn: a whole number of dots when the adjustment snaps to a dot grid.
double moduleWidthMm(const RendererVariant& variant, const Module1::SettingsRecord& settings,
                     const BarAdjustment& adjust);
// The most a bar width reduction may take off a module `moduleMm` wide: a narrow bar keeps a quarter of it.
inline double maxReductionMm(double moduleMm) {
    return 0.75 * moduleMm;
}

// One dot at `dpi` dots per inch, mm.
inline double dotMm(double dpi) {
    return 25.4 / dpi;
}
// The whole number of dots nearest to `widthMm` at `dpi`, at least one.
int moduleDots(double widthMm, double dpi);
// `widthMm` made a whole number of dots at `dpi` (moduleDots of them).
double snappedModuleWidthMm(double widthMm, double dpi);
// A bar width reduction on a dot grid: the nearest whole number of dots.
double snappedReductionMm(double reductionMm, double dpi);
// The same as a count of dots.
int reductionDots(double reductionMm, double dpi);
// The first dot edge at or after `xMm` (a position already on the grid stays where it is).
double nextDotEdgeMm(double xMm, double dpi);
