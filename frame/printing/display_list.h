// One page as the front end drew it: boxes and texts in the order drawn, replayed by every back end.
#pragma once

#include "frame/printing/ink_index.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

// Where a page's millimetres go on a back end's device: y downwards from the drawing origin.
struct PageGeometry {
    float widthMm = 0, heightMm = 0;
    double unitsPerMm = 200; // device units a millimetre
};

// A box in whole device units, from the page's top-left corner, y downwards.
struct DeviceBox {
    int32_t x, y, w, h;
};

// A text: its origin (left end of the baseline) in device units and its glyphs, each at an offset from the
// origin; `inkMm` is the rectangle its character cells cover.
struct ListText {
    int face = 0;         // the document's face, as the front end numbered it
    double sizeUnits = 0; // the em in device units
    double x = 0, y = 0;
    RectMm inkMm{};
    std::vector<uint16_t> glyphs;
    std::vector<double> offsets; // device units
    std::vector<float> advances; // the face's advances, thousandths of an em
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

class DisplayList {
public:
    // A text as stored: its glyph arrays are views into the list.
    struct Text {
        int face;
        double sizeUnits, x, y;
        RectMm inkMm;
        std::span<const uint16_t> glyphs;
        std::span<const double> offsets;
        std::span<const float> advances;
        const QString* actualText; // or null
        bool endsActualText;
    };

    // What a back end does with a page: black boxes and texts come in stretches between painted boxes,
    // black first (in drawing order, so a back end may sort them: black on black, order does not matter),
    // then the stretch's texts; a painted box ends a stretch.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void blackBoxes(std::vector<DeviceBox>& boxes) = 0;
        virtual void texts(std::span<const Text> texts) = 0;
        virtual void paintedBox(const DeviceBox& box, int32_t colour) = 0;
    };

    // A box as the surface merged it, in millimetres; colours are &HBBGGRR.
    void addBox(const RectMm& r, int32_t colour) { items_.push_back({r, colour, -1}); }
    void addText(const ListText& text);
    bool empty() const { return items_.empty(); }
    size_t itemCount() const { return items_.size(); }
    void reserveLike(const DisplayList& other);
    // The texts in drawing order.
    size_t textCount() const { return texts_.size(); }
    Text text(size_t index) const;

    // Replays the page into `sink`: boxes and texts wholly off the page and boxes of no area are dropped, the
    // other boxes cut to the page; a white box is left out when nothing drawn earlier on the page lies under
    // it (`ink` is scratch, reset here).
    void replay(const PageGeometry& page, InkIndex& ink, Sink& sink) const;

private:
    struct Item {
        RectMm r;
        int32_t colour;
        int text; // index of texts_, or -1 for a box
    };
    struct StoredText {
        int face;
        double sizeUnits, x, y;
        RectMm inkMm;
        size_t first, count; // in the glyph arrays
        int actualText;      // index in actualTexts_, or -1
        bool endsActualText;
    };
    std::vector<Item> items_;
    std::vector<StoredText> texts_;
    std::vector<uint16_t> glyphs_;
    std::vector<double> offsets_;
    std::vector<float> advances_;
    std::vector<QString> actualTexts_;
};
