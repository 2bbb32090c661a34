// Consecutive boxes of one colour that share an edge and a height, merged before a surface paints them: the
// painted area is the same, the file is smaller and faster to render.
#pragma once

#include "frame/printing/ink_index.h"

#include <algorithm>
#include <cstdint>

class BoxRun {
public:
    // Adds the box between two corners. When it does not continue the run, the run so far is handed to
    // `paint(box, colour)` first.
    template <typename Paint>
    void add(float x1, float y1, float x2, float y2, int32_t colour, Paint&& paint) {
        const RectMm r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        if (have_ && colour == colour_ && r.x1 == box_.x2 && r.y1 == box_.y1 && r.y2 == box_.y2) {
            box_.x2 = r.x2;
            return;
        }
        flush(paint);
        box_ = r;
        colour_ = colour;
        have_ = true;
    }

    // Whether a box from x1 with these edges and colour would continue the run.
    bool continues(float x1, float y1, float y2, int32_t colour) const {
        return have_ && colour == colour_ && x1 == box_.x2 && y1 == box_.y1 && y2 == box_.y2;
    }
    bool pending() const { return have_; }

    // Hands the run, if there is one, to `paint(box, colour)`.
    template <typename Paint> void flush(Paint&& paint) {
        if (!have_)
            return;
        have_ = false;
        paint(box_, colour_);
    }

private:
    bool have_ = false;
    RectMm box_{};
    int32_t colour_ = 0;
};
