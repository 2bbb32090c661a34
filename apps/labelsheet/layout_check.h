// labelsheet --check: what would make a sheet fail at a scanner or on paper, found without printing.
#pragma once

#include "apps/labelsheet/batch_job.h"

#include <QSizeF>
#include <vector>

struct LayoutDefect {
    enum class Kind {
        ModuleWidth,      // outside the range the symbology's standard allows
        LeftQuietZone,    // less light space before a symbol than its standard quiet zone
        RightQuietZone,   // ... after it
        PastPageEdge,     // bars or text beyond the page
        RowsOverlap,      // a row's labels reach into the next row's
        WrongCheckDigit,  // GTIN-13
        UnencodableChars, // Code 39: characters the table lacks draw a blank module
    };
    Kind kind;
    int64_t count;   // labels or lines affected
    QString message; // the first of them, with the figures
};

// Runs the job loop on an inspecting surface: every figure comes from what the job would really draw.
// One defect per kind, in the order of the Kind list; empty when the sheet is sound.
std::vector<LayoutDefect> checkLayout(const BatchPlan& plan, QSizeF pageMm, LineSource& lines);
