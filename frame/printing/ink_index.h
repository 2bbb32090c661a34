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
    float cellMm_ = 4;
    bool cellRange(const RectMm& r, int& c0, int& c1, int& r0, int& r1) const;
    int cols_ = 0, rows_ = 0;
    std::vector<uint8_t> counts_;
    std::vector<RectMm> rects_;
};
