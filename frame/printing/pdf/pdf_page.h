// One page of labelsheet's PDF: the content stream made from a page's display list.
#pragma once

#include "frame/printing/display_list.h"
#include "frame/printing/ink_index.h"

#include <QByteArray>

// Where the page's millimetres go: 200 device units a millimetre (or the snapping's grid), y downwards, and
// where they stand in the PDF's points.
struct PdfPageGeometry : PageGeometry {
    double heightPt = 0; // the media box's top edge, to a thousandth of a point
    double pointsPerUnit = 72.0 / 5080;
    // Black boxes drawn this many units inside each side: on a dot grid, bar edges then lie just inside the
    // dots they fill, so every renderer fills exactly those dots, however it rounds a boundary.
    int blackInsetUnits = 0;
};

// The page's content stream: black boxes between two painted boxes go by rows of one top and height, in
// groups under one translate-and-scale, as unit-high boxes in the group's largest common unit; then the
// texts of that stretch. `ink` is scratch.
QByteArray pdfPageContent(const DisplayList& list, const PdfPageGeometry& page, InkIndex& ink);
