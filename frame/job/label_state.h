// The drawing cursor and the label values, owned by the main window (or by the batch tool).
#pragma once

#include <QString>

struct LabelState {
    double CursorX = 0;     // left edge of the next module, mm
    double CursorY = 0;     // top of the bars of the current label row, mm
    double LabelStartX = 0; // Code 39: x where the current symbol began
    double BarEndX = 0;     // GTIN-13: the surface's CurrentX after the end guard
    double BarEndY = 0;     // the surface's CurrentY after the last module
    QString ParityPattern;  // GTIN-13: number sets of the left half, "O" = A, "E" = B; empty at start
};
