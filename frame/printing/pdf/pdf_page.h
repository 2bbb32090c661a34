// One page of labelsheet's PDF: what it draws, in the order drawn, and the content stream made from it.
#pragma once

#include "frame/printing/ink_index.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

#include <vector>

// Where the page's millimetres go: the Qt surface's PDF device, 200 units a millimetre, y downwards.
struct PdfPageGeometry {
    float widthMm = 0, heightMm = 0;
    double unitsPerMm = 200;
    int heightPt = 0; // the media box's top edge
    double pointsPerUnit = 72.0 / 5080;
};

// A text: its origin (left end of the baseline) in device units and its glyphs, each at an offset from the
// origin; `inkMm` is the rectangle its character cells cover.
struct PdfText {
    int font = 0;         // index of the document's font
    double sizeUnits = 0; // the em in device units
    double x = 0, y = 0;
    RectMm inkMm{};
    std::vector<uint16_t> glyphs;
    std::vector<double> offsets; // device units
    std::vector<float> advances; // the width table's advances, thousandths of an em
    // A text drawn in pieces of several faces: the first piece carries the whole text, so that readers
    // extract it as typed; the last ends it.
    QString actualText;
    bool endsActualText = false;
    void clear() {
        glyphs.clear();
        offsets.clear();
        advances.clear();
        actualText.clear();
        endsActualText = false;
    }
};

class PdfPage {
public:
    // A box as the surface merged it, in millimetres; colours are &HBBGGRR.
    void addBox(const RectMm& r, int32_t colour) { items_.push_back({r, colour, -1}); }
    void addText(const PdfText& text);
    bool empty() const { return items_.empty(); }
    void reserveLike(const PdfPage& other);

    // The page's content stream, with the Qt surface's choices: boxes and texts wholly off the page are
    // dropped; a white box is left out when nothing drawn earlier on the page lies under it (`ink` is
    // scratch, reset here). Black boxes between two painted boxes go by rows of one top and height, in
    // groups under one translate-and-scale, as unit-high boxes in the group's largest common unit; then the
    // texts of that stretch.
    QByteArray content(const PdfPageGeometry& page, InkIndex& ink) const;

private:
    struct Item {
        RectMm r;
        int32_t colour;
        int text; // index of texts_, or -1 for a box
    };
    struct Text {
        int font;
        double sizeUnits, x, y;
        RectMm inkMm;
        size_t first, count; // in the glyph arrays
        int actualText;      // index in actualTexts_, or -1
        bool endsActualText;
    };
    std::vector<Item> items_;
    std::vector<Text> texts_;
    std::vector<uint16_t> glyphs_;
    std::vector<double> offsets_;
    std::vector<float> advances_;
    std::vector<QString> actualTexts_;
};
