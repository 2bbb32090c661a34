// One page of labelsheet's PDF: what it draws, in the order drawn, and the content stream made from it.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

// A box in device units of the page (200 a millimetre), from its top-left corner, y downwards.
struct PdfBox {
    int32_t x, y, w, h;
};

// A text: its origin (left end of the baseline) in device units, the glyphs, and where each glyph's origin
// lies right of the text's origin.
struct PdfText {
    int font = 0;         // index of the document's font
    double sizeUnits = 0; // the em in device units
    double x = 0, y = 0;  // origin
    std::vector<uint16_t> glyphs;
    std::vector<double> offsets;  // glyph origins from the text's origin, device units
    std::vector<double> advances; // each glyph's advance in the font's width table, thousandths of an em
};

class PdfPage {
public:
    void addBlack(const PdfBox& box) { items_.push_back({Item::Black, 0, box, 0}); }
    // A box of any colour (&HBBGGRR) that paints over whatever lies beneath it.
    void addPaint(const PdfBox& box, int32_t colour) { items_.push_back({Item::Paint, colour, box, 0}); }
    void addText(PdfText text);
    bool empty() const { return items_.empty(); }

    // The page's content stream. Device units become points under one matrix (`pageHeightPt` is the top
    // edge); black boxes between two painted boxes are drawn by rows of one top and height, each under
    // one translate-and-scale, as unit-high boxes; then the texts of that stretch.
    QByteArray content(int pageHeightPt, double pointsPerUnit) const;

private:
    struct Item {
        enum Kind : uint8_t { Black, Paint, Text } kind;
        int32_t colour;
        PdfBox box;
        int text;
    };
    std::vector<Item> items_;
    std::vector<PdfText> texts_;
};
