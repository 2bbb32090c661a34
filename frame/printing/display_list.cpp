// One page as the front end drew it: boxes and texts in the order drawn, replayed by every back end.
#include "frame/printing/display_list.h"

#include <cmath>

void DisplayList::addText(const ListText& text) {
    items_.push_back({text.inkMm, 0, int(texts_.size())});
    int actualText = -1;
    if (!text.actualText.isEmpty()) {
        actualText = int(actualTexts_.size());
        actualTexts_.push_back(text.actualText);
    }
    texts_.push_back({text.face, text.sizeUnits, text.x, text.y, text.inkMm, glyphs_.size(),
                      text.glyphs.size(), actualText, text.endsActualText});
    glyphs_.insert(glyphs_.end(), text.glyphs.begin(), text.glyphs.end());
    offsets_.insert(offsets_.end(), text.offsets.begin(), text.offsets.end());
    advances_.insert(advances_.end(), text.advances.begin(), text.advances.end());
}

void DisplayList::reserveLike(const DisplayList& other) {
    items_.reserve(other.items_.size());
    texts_.reserve(other.texts_.size());
    glyphs_.reserve(other.glyphs_.size());
    offsets_.reserve(other.offsets_.size());
    advances_.reserve(other.advances_.size());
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
    auto flush = [&] {
        if (!blacks.empty()) {
            sink.blackBoxes(blacks);
            blacks.clear();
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
    auto device = [&page](double mm) { return std::round(mm * page.unitsPerMm); };
    ink.clear();
    for (const Item& item : items_) {
        const RectMm& r = item.r;
        if (outside(r))
            continue;
        if (item.text >= 0) {
            texts.push_back(text(size_t(item.text)));
            ink.add(r);
            continue;
        }
        if (!(r.x2 > r.x1 && r.y2 > r.y1))
            continue;
        // Cut to the page before the conversion: nothing beyond its edges shows, and a box of millions of
        // millimetres would not fit the device's integers.
        const double x1 = device(std::max(r.x1, 0.0f)), y1 = device(std::max(r.y1, 0.0f));
        const double x2 = device(std::min(r.x2, page.widthMm)), y2 = device(std::min(r.y2, page.heightMm));
        const DeviceBox box{int32_t(x1), int32_t(y1), int32_t(x2 - x1), int32_t(y2 - y1)};
        if (item.colour == 0) {
            blacks.push_back(box);
            ink.add(r);
            continue;
        }
        // White paints over what lies beneath; over bare paper it changes nothing.
        if (item.colour == 0xFFFFFF && !ink.overlaps(r))
            continue;
        if (item.colour != 0xFFFFFF)
            ink.add(r);
        flush();
        sink.paintedBox(box, item.colour);
    }
    flush();
}
