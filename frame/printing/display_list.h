// One page as the front end drew it: boxes and texts in the order drawn, replayed by every back end.
#pragma once

#include "frame/printing/ink_index.h"
#include "frame/printing/module_row.h"

#include <QString>
#include <cstdint>
#include <memory>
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

// Whole device units of a length that is not negative, halves up (std::round, a library call on this target);
// far beyond 2^52, where every double is whole, the length itself.
inline double deviceUnits(double mm, double unitsPerMm) {
    const double v = mm * unitsPerMm;
    if (!(v < 0x1p52))
        return v;
    const double whole = double(int64_t(v));
    return v - whole >= 0.5 ? whole + 1 : whole;
}

// One module string and its widths, as the surface met it: every place it is drawn shares it. When each box
// edge lies a whole number of device units from the first module's left edge, `bars` holds its black boxes
// in those units (merged as the surface merges boxes), so a back end can draw the string as one shape.
struct BarPattern {
    QString modules; // "0" and "1", the trailing white module included
    uint64_t bits = 0;
    int count = 0;
    double widthMm = 0, trimLeftMm = 0, trimRightMm = 0;
    bool whole = false;
    int32_t advanceUnits = 0;
    struct Bar {
        int32_t x, w;
    };
    std::vector<Bar> bars;
    bool startsBlack = false, endsBlack = false;
    std::vector<std::pair<int32_t, int32_t>> shapes; // height in units, the back end's shape of that height
    ModuleRow row(double startX, float y1, float y2) const {
        return {modules.constData(), count, count, startX, y1, y2, widthMm, trimLeftMm, trimRightMm};
    }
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
    // A symbol's module strings drawn as the back end's shapes: the first at (x, y), each at its own x.
    struct Shapes {
        int32_t y;
        std::span<const int32_t> shapes, xs, advances; // advances in device units
        // The back end's space from the end of the symbol before on its row to this one's start, or -1.
        int32_t space, spaceAdvance;
    };
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void blackBoxes(std::vector<DeviceBox>& boxes) = 0;
        // Black too, after the stretch's boxes; only a back end that gave shapes gets them.
        virtual void shapes(std::span<const Shapes> symbols) { (void)symbols; }
        virtual void texts(std::span<const Text> texts) = 0;
        virtual void paintedBox(const DeviceBox& box, int32_t colour) = 0;
    };

    // A box as the surface merged it, in millimetres; colours are &HBBGGRR.
    void addBox(const RectMm& r, int32_t colour) { items_.push_back({r, colour, -1}); }
    void addText(const ListText& text);
    // A module string from startX to endX (where its last module ends), from y1 to y2: a new symbol, or the next string of the last item when
    // `continues` and that is a symbol. deviceX and deviceY are its first module's corner in device units, and
    // `shape` the back end's shape for it, or -1: then the symbol is replayed as boxes.
    void addBars(const BarPattern& pattern, double startX, float endX, float y1, float y2, int32_t deviceX,
                 int32_t deviceY, int32_t shape, bool continues);
    // The back end's space of `advance` units that leads from the symbol before to the last one.
    void setSymbolSpace(int32_t space, int32_t advance) {
        symbols_.back().space = space;
        symbols_.back().spaceAdvance = advance;
    }
    // Takes back the symbol that the last item is: calls row(ModuleRow) for each of its strings in order.
    template <typename Row> void takeBackSymbol(Row&& row) {
        // Out of the list first: the rows' boxes go back into it.
        const StoredSymbol s = symbols_.back();
        const std::vector<PlacedBars> placed(bars_.begin() + ptrdiff_t(s.first), bars_.end());
        bars_.resize(s.first);
        shapes_.resize(s.first);
        xs_.resize(s.first);
        shapeAdvances_.resize(s.first);
        symbols_.pop_back();
        items_.pop_back();
        for (const PlacedBars& p : placed)
            row(p.pattern->row(p.startX, s.y1, p.y2));
    }
    // What must outlive the page: the module strings it refers to.
    void keep(std::shared_ptr<const void> owner) { owner_ = std::move(owner); }
    bool empty() const { return items_.empty(); }
    size_t itemCount() const { return items_.size(); }
    // The bytes the page's drawing holds (what its vectors hold, not what they reserve).
    size_t bytes() const {
        return items_.size() * sizeof(Item) + symbols_.size() * sizeof(StoredSymbol) +
               bars_.size() * (sizeof(PlacedBars) + 3 * sizeof(int32_t)) + texts_.size() * sizeof(StoredText) +
               glyphs_.size() * sizeof(uint16_t) + offsets_.size() * sizeof(double) +
               advances_.size() * sizeof(float) + actualTexts_.size() * sizeof(QString);
    }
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
        int text; // index of texts_, -1 for a box, -2 - k for symbols_[k]
    };
    struct StoredSymbol {
        float y1;
        int32_t deviceY;
        size_t first, count; // in bars_
        bool shapes;         // every string has a shape
        RectMm ink;          // the black modules'
        bool hasInk;
        int32_t space = -1, spaceAdvance = 0;
    };
    struct PlacedBars {
        const BarPattern* pattern;
        double startX;
        float y2;
    };
    std::vector<StoredSymbol> symbols_;
    std::vector<PlacedBars> bars_;
    std::vector<int32_t> shapes_, xs_, shapeAdvances_;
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
    std::shared_ptr<const void> owner_;
};
