// One page of labelsheet's PDF: the content stream made from a page's display list.
#pragma once

#include "frame/printing/display_list.h"
#include "frame/printing/ink_index.h"

#include <QByteArray>

// Where the page's millimetres go: 200 device units a millimetre (or the snapping's grid), y downwards, and
// where they stand in the PDF's points.
struct PdfPageGeometry : PageGeometry {
    int heightPt = 0; // the media box's top edge
    double pointsPerUnit = 72.0 / 5080;
};

// The page's content stream: black boxes between two painted boxes go by rows of one top and height, in
// groups under one translate-and-scale, as unit-high boxes in the group's largest common unit; then the
// texts of that stretch. `ink` is scratch.
QByteArray pdfPageContent(const DisplayList& list, const PdfPageGeometry& page, InkIndex& ink);
