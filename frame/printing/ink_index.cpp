// What a page holds so far, coarsely: lets a surface leave out a white box that would only cover bare paper.
#include "frame/printing/ink_index.h"

#include <algorithm>
#include <cmath>

namespace {

bool intersect(const RectMm& a, const RectMm& b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

} // namespace

void InkIndex::reset(float widthMm, float heightMm) {
    // Buckets of 4 mm, coarser on very large pages so the index stays small.
    const double area = double(std::max(widthMm, 1.0f)) * std::max(heightMm, 1.0f);
    cellMm_ = float(std::max(4.0, std::sqrt(area / 16384)));
    perMm_ = 1 / cellMm_;
    cols_ = int(std::ceil(std::max(widthMm, 1.0f) / cellMm_));
    rows_ = int(std::ceil(std::max(heightMm, 1.0f) / cellMm_));
    cells_.assign(size_t(cols_) * rows_, Cell{});
    rects_.assign(cells_.size() * kCapacity, RectMm{});
}

void InkIndex::clear() {
    for (Cell& c : cells_)
        c.count = 0;
}

bool InkIndex::cellRange(const RectMm& r, int& c0, int& c1, int& r0, int& r1) const {
    // Truncation is the floor for what is not cut to 0 anyway; NaN and infinities cut to the edges.
    auto cell = [](float mm, float perMm, int n) {
        const float v = mm * perMm;
        return v > 0 ? (v < float(n - 1) ? int(v) : n - 1) : 0;
    };
    c0 = cell(r.x1, perMm_, cols_);
    c1 = cell(r.x2, perMm_, cols_);
    r0 = cell(r.y1, perMm_, rows_);
    r1 = cell(r.y2, perMm_, rows_);
    return cols_ > 0 && rows_ > 0;
}

void InkIndex::add(const RectMm& r) {
    int c0, c1, r0, r1;
    if (!cellRange(r, c0, c1, r0, r1))
        return;
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
            const size_t index = size_t(row) * cols_ + col;
            Cell& cell = cells_[index];
            if (cell.count == 0) {
                cell.bounds = r;
            } else {
                cell.bounds.x1 = std::min(cell.bounds.x1, r.x1);
                cell.bounds.y1 = std::min(cell.bounds.y1, r.y1);
                cell.bounds.x2 = std::max(cell.bounds.x2, r.x2);
                cell.bounds.y2 = std::max(cell.bounds.y2, r.y2);
            }
            if (cell.count < kCapacity)
                rects_[index * kCapacity + size_t(cell.count)] = r;
            if (cell.count <= kCapacity)
                ++cell.count; // kCapacity + 1: full, counts as covered
        }
}

bool InkIndex::overlaps(const RectMm& r) const {
    int c0, c1, r0, r1;
    if (!cellRange(r, c0, c1, r0, r1))
        return true;
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
            const size_t index = size_t(row) * cols_ + col;
            const Cell& cell = cells_[index];
            if (cell.count == 0 || !intersect(cell.bounds, r))
                continue;
            if (cell.count > kCapacity)
                return true;
            const RectMm* rects = &rects_[index * kCapacity];
            for (int i = 0; i < cell.count; ++i)
                if (intersect(rects[i], r))
                    return true;
        }
    return false;
}
