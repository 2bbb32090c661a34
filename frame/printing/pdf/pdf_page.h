// One page of labelsheet's PDF: the content stream made from a page's display list.
#pragma once

#include "frame/printing/display_list.h"
#include "frame/printing/ink_index.h"
#include "frame/printing/pdf/pdf_text_codes.h"

#include <QByteArray>
#include <memory>
#include <vector>

// Where the page's millimetres go: 200 device units a millimetre (or the snapping's grid), y downwards, and
// where they stand in the PDF's points.
struct PdfPageGeometry : PageGeometry {
    double heightPt = 0; // the media box's top edge, to a thousandth of a point
    double pointsPerUnit = 72.0 / 5080;
    // Black boxes drawn this many units inside each side: on a dot grid, bar edges then lie just inside the
    // dots they fill, so every renderer fills exactly those dots, however it rounds a boundary.
    int blackInsetUnits = 0;
};

// The codes of each face's glyphs, by face number (null for a face the document does not embed).
using PdfFaceCodes = std::vector<std::shared_ptr<const PdfTextCodes>>;

// The page's content stream: black boxes between two painted boxes go by rows of one top, in groups under
// one translate-and-scale in the group's largest common units, each box at a translation from the one
// before; then the texts of that stretch, their glyphs by `codes`. `ink` is scratch.
QByteArray pdfPageContent(const DisplayList& list, const PdfPageGeometry& page, const PdfFaceCodes& codes,
                          InkIndex& ink);

// The bytes pages begin with, longest first: the page's matrix and, where the page begins with bar glyphs,
// their text object's opening. Each goes in one stream that the pages share, ahead of their own.
std::vector<QByteArray> pdfSharedOpenings(const PdfPageGeometry& page);
