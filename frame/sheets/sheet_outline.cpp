// Each label's outline of a sheet, drawn in light grey: a test print on plain paper to lay on the sheet.
#include "frame/sheets/sheet_outline.h"

#include "frame/sheets/sheet_geometry.h"

#include <QRectF>

namespace {

// Light grey, &HBBGGRR; 0.2 mm lines inside each label's edge.
constexpr int32_t kOutlineColour = 0xC8C8C8;
constexpr double kOutlineMm = 0.2;

} // namespace

void drawLabelOutlines(const LabelSheet& sheet, QPointF offset, Printer& printer) {
    for (int row = 1; row <= sheet.rows; ++row)
        for (int column = 1; column <= sheet.columns; ++column) {
            const QRectF r = labelRect(sheet, row, column).translated(offset);
            auto box = [&](double x1, double y1, double x2, double y2) {
                printer.Line(float(x1), float(y1), float(x2), float(y2), kOutlineColour);
            };
            box(r.left(), r.top(), r.right(), r.top() + kOutlineMm);
            box(r.left(), r.bottom() - kOutlineMm, r.right(), r.bottom());
            box(r.left(), r.top(), r.left() + kOutlineMm, r.bottom());
            box(r.right() - kOutlineMm, r.top(), r.right(), r.bottom());
        }
}
