// One page as the front end drew it: boxes and texts in the order drawn, replayed by every back end.
#include "frame/printing/display_list.h"

#include "frame/printing/box_run.h"

#include <algorithm>
#include <cmath>

void DisplayList::addText(const ListText& text) {
    items_.push_back({text.inkMm, 0, int(texts_.size())});
    int actualText = -1;
    if (!text.actualText.isEmpty()) {
        actualText = int(actualTexts_.size());
        // Its own copy: the text may be a view of the caller's characters.
        actualTexts_.push_back(QString(text.actualText.constData(), text.actualText.size()));
    }
    texts_.push_back({text.face, text.sizeUnits, text.x, text.y, text.inkMm, glyphs_.size(),
                      text.glyphs.size(), actualText, text.endsActualText});
    glyphs_.insert(glyphs_.end(), text.glyphs.begin(), text.glyphs.end());
    offsets_.insert(offsets_.end(), text.offsets.begin(), text.offsets.end());
    advances_.insert(advances_.end(), text.advances.begin(), text.advances.end());
}

void DisplayList::addBars(const BarPattern& pattern, double startX, float endX, float y1, float y2,
                          int32_t deviceX, int32_t deviceY, int32_t shape, bool continues) {
    const RectMm extent{std::min(float(startX), endX), y1, std::max(float(startX), endX), y2};
    if (!(continues && !items_.empty() && items_.back().text == -1 - int(symbols_.size()))) {
        items_.push_back({extent, 0, -2 - int(symbols_.size())});
        symbols_.push_back({y1, deviceY, bars_.size(), 0, true, {}, false, -1, 0});
    }
    StoredSymbol& s = symbols_.back();
    RectMm& r = items_.back().r;
    r.x1 = std::min(r.x1, extent.x1);
    r.x2 = std::max(r.x2, extent.x2);
    r.y2 = std::max(r.y2, extent.y2);
    if (!pattern.bars.empty()) {
        // The black modules' extent; a bar trimmed inside its module still lies within it.
        const RectMm ink = extent;
        if (s.hasInk) {
            s.ink.x1 = std::min(s.ink.x1, ink.x1);
            s.ink.x2 = std::max(s.ink.x2, ink.x2);
            s.ink.y2 = std::max(s.ink.y2, ink.y2);
        } else {
            s.ink = ink;
            s.hasInk = true;
        }
    }
    s.shapes = s.shapes && shape >= 0;
    ++s.count;
    bars_.push_back({&pattern, startX, y2});
    shapes_.push_back(shape);
    xs_.push_back(deviceX);
    shapeAdvances_.push_back(pattern.advanceUnits);
}

void DisplayList::reserveLike(const DisplayList& other) {
    items_.reserve(other.items_.size());
    texts_.reserve(other.texts_.size());
    glyphs_.reserve(other.glyphs_.size());
    offsets_.reserve(other.offsets_.size());
    advances_.reserve(other.advances_.size());
    symbols_.reserve(other.symbols_.size());
    bars_.reserve(other.bars_.size());
    shapes_.reserve(other.shapes_.size());
    xs_.reserve(other.xs_.size());
    shapeAdvances_.reserve(other.shapeAdvances_.size());
}

DisplayList::Text DisplayList::text(size_t index) const {
    const StoredText& t = texts_[index];
    return {t.face,
            t.sizeUnits,
            t.x,
            t.y,
            t.inkMm,
            std::span(glyphs_).subspan(t.first, t.count),
            std::span(offsets_).subspan(t.first, t.count),
            std::span(advances_).subspan(t.first, t.count),
            t.actualText >= 0 ? &actualTexts_[size_t(t.actualText)] : nullptr,
            t.endsActualText};
}

void DisplayList::replay(const PageGeometry& page, InkIndex& ink, Sink& sink) const {
    std::vector<DeviceBox> blacks;
    std::vector<Text> texts;
    std::vector<Shapes> shapes;
    auto flush = [&] {
        if (!blacks.empty()) {
            sink.blackBoxes(blacks);
            blacks.clear();
        }
        if (!shapes.empty()) {
            sink.shapes(shapes);
            shapes.clear();
        }
        if (!texts.empty()) {
            sink.texts(texts);
            texts.clear();
        }
    };
    auto outside = [&page](const RectMm& r) {
        // Also true for NaN corners.
        return !(r.x2 > 0 && r.x1 < page.widthMm && r.y2 > 0 && r.y1 < page.heightMm);
    };
    // Whole device units: the values are cut to the page first, never negative.
    auto device = [&page](double mm) { return deviceUnits(mm, page.unitsPerMm); };
    auto box = [&](const RectMm& r, int32_t colour) {
        if (outside(r) || !(r.x2 > r.x1 && r.y2 > r.y1))
            return;
        // White paints over what lies beneath; over bare paper it changes nothing.
        if (colour == 0xFFFFFF && !ink.overlaps(r))
            return;
        // Cut to the page before the conversion: nothing beyond its edges shows, and a box of millions of
        // millimetres would not fit the device's integers.
        const double x1 = device(std::max(r.x1, 0.0f)), y1 = device(std::max(r.y1, 0.0f));
        const double x2 = device(std::min(r.x2, page.widthMm)), y2 = device(std::min(r.y2, page.heightMm));
        const DeviceBox b{int32_t(x1), int32_t(y1), int32_t(x2 - x1), int32_t(y2 - y1)};
        if (colour == 0) {
            blacks.push_back(b);
            ink.add(r);
            return;
        }
        if (colour != 0xFFFFFF)
            ink.add(r);
        flush();
        sink.paintedBox(b, colour);
    };
    ink.clear();
    for (const Item& item : items_) {
        const RectMm& r = item.r;
        if (item.text >= 0) {
            if (outside(r))
                continue;
            texts.push_back(text(size_t(item.text)));
            ink.add(r);
            continue;
        }
        if (item.text == -1) {
            box(r, item.colour);
            continue;
        }
        const StoredSymbol& s = symbols_[size_t(-2 - item.text)];
        // Its white modules leave nothing out when they lie over bare paper: the shapes draw only the bars.
        if (s.shapes && r.x1 >= 0 && r.x2 <= page.widthMm && r.y1 >= 0 && r.y2 <= page.heightMm &&
            !ink.overlaps(r)) {
            shapes.push_back({s.deviceY, std::span(shapes_).subspan(s.first, s.count),
                              std::span(xs_).subspan(s.first, s.count),
                              std::span(shapeAdvances_).subspan(s.first, s.count), s.space,
                              s.spaceAdvance});
            if (s.hasInk)
                ink.add(s.ink);
            continue;
        }
        // Otherwise the boxes the surface would have kept, merged across its strings as it merges them.
        BoxRun run;
        for (size_t k = s.first; k < s.first + s.count; ++k) {
            const ModuleRow row = bars_[k].pattern->row(bars_[k].startX, s.y1, bars_[k].y2);
            forEachModuleBox(row, [&](float x1, float x2, int32_t colour) {
                run.add(x1, row.y1, x2, row.y2, colour, box);
            });
        }
        run.flush(box);
    }
    flush();
}
