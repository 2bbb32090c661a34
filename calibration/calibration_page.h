// labelsheet's calibration page: rulers and a cross to measure the printer's offset, and a ladder of bar
// width reductions to find the one that scans best.
#pragma once

#include "frame/job/job_plan.h"

#include <QSizeF>
#include <vector>

// The reductions of the ladder's rungs, mm: 0, 0.02, ... 0.12, up to a third of the plan's module.
std::vector<double> calibrationReductions(const BatchPlan& plan);

// The ladder's symbol: the first data line that makes a valid symbol (a GTIN-13 line with its right check
// digit, a Code 39 line of characters Code 39 has), else the symbology's sample line.
struct CalibrationSymbol {
    QString text;
    int64_t lineNumber = 0; // 0: the sample
};
CalibrationSymbol calibrationSymbol(const BatchPlan& plan, LineSource* lines);

// Draws the page: millimetre rulers along the top and left edges, a cross at the grid's origin (the first
// cell's corner, offsets included), and one rung per reduction in the next cells, each captioned
// "reduction 0.04 mm" above its bars. A grid with fewer cells on a page than the ladder needs gets the rungs
// stacked below the cross instead, so the page stays one page. A page of at least 100 x 100 mm also gets the
// marks a scan of it is measured by (corner squares, a data strip and a patch of known bars) where the cross
// and the ladder leave them room; says whether it did.
bool drawCalibrationPage(const BatchPlan& plan, const QString& text, QSizeF pageMm, Printer& printer);
