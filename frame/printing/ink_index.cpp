// What a page holds so far, coarsely: lets a surface leave out a white box that would only cover bare paper.
#include "frame/printing/ink_index.h"

#include <algorithm>
#include <cmath>

void InkIndex::reset(float widthMm, float heightMm) {
    // Buckets of 4 mm, coarser on very large pages so the index stays small.
    const double area = double(std::max(widthMm, 1.0f)) * std::max(heightMm, 1.0f);
    cellMm_ = float(std::max(4.0, std::sqrt(area / 16384)));
    cols_ = int(std::ceil(std::max(widthMm, 1.0f) / cellMm_));
    rows_ = int(std::ceil(std::max(heightMm, 1.0f) / cellMm_));
    counts_.assign(size_t(cols_) * rows_, 0);
    rects_.assign(counts_.size() * kCapacity, RectMm{});
}

void InkIndex::clear() {
    std::fill(counts_.begin(), counts_.end(), 0);
}

bool InkIndex::cellRange(const RectMm& r, int& c0, int& c1, int& r0, int& r1) const {
    auto clampCell = [](double v, int n) { return int(std::clamp(v, 0.0, double(n - 1))); };
    c0 = clampCell(std::floor(r.x1 / cellMm_), cols_);
    c1 = clampCell(std::floor(r.x2 / cellMm_), cols_);
    r0 = clampCell(std::floor(r.y1 / cellMm_), rows_);
    r1 = clampCell(std::floor(r.y2 / cellMm_), rows_);
    return cols_ > 0 && rows_ > 0;
}

void InkIndex::add(const RectMm& r) {
    int c0, c1, r0, r1;
    if (!cellRange(r, c0, c1, r0, r1))
        return;
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
            const size_t cell = size_t(row) * cols_ + col;
            uint8_t& n = counts_[cell];
            if (n < kCapacity)
                rects_[cell * kCapacity + n] = r;
            if (n <= kCapacity)
                ++n; // kCapacity + 1: full, counts as covered
        }
}

bool InkIndex::overlaps(const RectMm& r) const {
    int c0, c1, r0, r1;
    if (!cellRange(r, c0, c1, r0, r1))
        return true;
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
            const size_t cell = size_t(row) * cols_ + col;
            const int n = counts_[cell];
            if (n > kCapacity)
                return true;
            const RectMm* rects = &rects_[cell * kCapacity];
            for (int i = 0; i < n; ++i) {
                const RectMm& o = rects[i];
                if (o.x1 < r.x2 && r.x1 < o.x2 && o.y1 < r.y2 && r.y1 < o.y2)
                    return true;
            }
        }
    return false;
}
