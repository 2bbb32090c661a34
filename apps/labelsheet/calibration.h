// labelsheet's calibration page: rulers and a cross to measure the printer's offset, and a ladder of bar
// width reductions to find the one that scans best.
#pragma once

#include "apps/labelsheet/batch_job.h"

#include <QSizeF>
#include <vector>

// The reductions of the ladder's rungs, mm: 0, 0.02, ... 0.12, up to a third of the plan's module.
std::vector<double> calibrationReductions(const BatchPlan& plan);

// The symbol the ladder repeats when the data gives none.
QString calibrationSample(SymbologyKind kind);

// Draws the page: millimetre rulers along the top and left edges, a cross at the grid's origin (the first
// cell's corner, offsets included), and one rung per reduction in the next cells, each captioned
// "reduction 0.04 mm" above its bars. A grid with fewer cells on a page than the ladder needs gets the rungs
// stacked below the cross instead, so the page stays one page.
void drawCalibrationPage(const BatchPlan& plan, const QString& text, QSizeF pageMm, Printer& printer);
