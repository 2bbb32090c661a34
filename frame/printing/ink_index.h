// What a page holds so far, coarsely: lets a surface leave out a white box that would only cover bare paper.
#pragma once

#include <cstdint>
#include <vector>

// A box in millimetres with x1 <= x2 and y1 <= y2.
struct RectMm {
    float x1, y1, x2, y2;
};

// Boxes and text rectangles in buckets of the page, coarse enough to stay small. A full bucket counts as
// covered, so overlaps() may say yes for bare paper, never no for ink.
class InkIndex {
public:
    void reset(float widthMm, float heightMm);
    void clear();
    void add(const RectMm& r);
    bool overlaps(const RectMm& r) const;

private:
    static constexpr int kCapacity = 24;
    // What a bucket holds: how many rectangles, and the box around them, which answers most questions
    // without looking at each (a white space between bars lies beside the bars drawn so far, not over them).
    struct Cell {
        RectMm bounds;
        int count;
    };
    static constexpr float kTaller = 3;
    float cellMm_ = 4, perMm_ = 0.25f, perMmY_ = 0.25f / 3;
    struct Span {
        int c0, c1, r0, r1;
    };
    Span span(const RectMm& r) const;
    int cols_ = 0, rows_ = 0;
    float lastCol_ = 0, lastRow_ = 0;
    std::vector<Cell> cells_;
    std::vector<RectMm> rects_;
};
