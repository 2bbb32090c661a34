// One module string as the bar module renderer draws it, and the surfaces that take a whole string at once.
#pragma once

#include "frame/core/checked.h"
#include "frame/printing/printer.h"

#include <QChar>
#include <cstdint>

// A module string at the cursor: "0" white, anything else black; modules past the given ones are white.
struct ModuleRow {
    const QChar* modules = nullptr;
    int64_t given = 0, count = 0;
    double startX = 0;            // the cursor, mm
    float y1 = 0, y2 = 0;         // top and bottom of every module
    double widthMm = 0;           // one module
    double trimLeftMm = 0, trimRightMm = 0; // what a bar gives up to white at its left and right end
    bool black(int64_t k) const { return k >= 0 && k < given && modules[k] != u'0'; }
};

// Calls box(x1, x2, colour) for every box of the row in drawing order (each spans y1 to y2) and returns the
// cursor after it. A module starts where the one before ended (the same double, so the same float); a bar's
// first and last modules give up their trims to white inside their own module, the string's ends counting as
// bar ends; the white slivers come after their bar, the right one last. Raises Overflow for a position beyond
// the float range, after the boxes before it; `cursor`, when given, advances by a module after each.
template <typename Box> double forEachModuleBox(const ModuleRow& row, Box&& box, double* cursor = nullptr) {
    double x = row.startX;
    const double w = row.widthMm;
    float nextX1 = 0;
    for (int64_t k = 0; k < row.count; ++k) {
        const bool space = !row.black(k);
        const double cutLeft = !space && row.trimLeftMm > 0 && (k == 0 || !row.black(k - 1)) ? row.trimLeftMm : 0;
        const double cutRight =
            !space && row.trimRightMm > 0 && (k + 1 == row.count || !row.black(k + 1)) ? row.trimRightMm : 0;
        const float x1 = k == 0 ? toFloatChecked(x) : nextX1;
        const float x2 = toFloatChecked(x + w);
        nextX1 = x2;
        if (cutLeft == 0 && cutRight == 0) {
            box(x1, x2, space ? kWhite : kBlack);
        } else {
            box(toFloatChecked(x + cutLeft), toFloatChecked(x + w - cutRight), kBlack);
            if (cutLeft > 0)
                box(x1, toFloatChecked(x + cutLeft), kWhite);
            if (cutRight > 0)
                box(toFloatChecked(x + w - cutRight), x2, kWhite);
        }
        x += w;
        if (cursor)
            *cursor += w;
    }
    return x;
}

// A surface that takes a whole module string: it draws exactly the boxes forEachModuleBox gives, as if each
// came through Printer::Line, and leaves the current position where the last of them would.
class ModuleSurface {
public:
    virtual ~ModuleSurface() = default;
    virtual void drawModules(const ModuleRow& row) = 0;
};
