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
    // Buckets 4 mm wide and three times as tall, where bars stand: most boxes then touch one or two. Coarser
    // on very large pages so the index stays small.
    const double area = double(std::max(widthMm, 1.0f)) * std::max(heightMm, 1.0f);
    cellMm_ = float(std::max(4.0, std::sqrt(area / 16384)));
    perMm_ = 1 / cellMm_;
    perMmY_ = 1 / (kTaller * cellMm_);
    cols_ = int(std::ceil(std::max(widthMm, 1.0f) / cellMm_));
    rows_ = int(std::ceil(std::max(heightMm, 1.0f) / (kTaller * cellMm_)));
    lastCol_ = float(cols_ - 1);
    lastRow_ = float(rows_ - 1);
    cells_.assign(size_t(cols_) * rows_, Cell{});
    rects_.assign(cells_.size() * kCapacity, RectMm{});
}

void InkIndex::clear() {
    for (Cell& c : cells_)
        c.count = 0;
}

// The buckets a rectangle touches. Truncation is the floor for what is not cut to 0 anyway; NaN and
// infinities cut to the edges.
inline InkIndex::Span InkIndex::span(const RectMm& r) const {
    auto cell = [](float mm, float perMm, float last) {
        return int(std::min(std::max(0.0f, mm * perMm), last));
    };
    return {cell(r.x1, perMm_, lastCol_), cell(r.x2, perMm_, lastCol_), cell(r.y1, perMmY_, lastRow_),
            cell(r.y2, perMmY_, lastRow_)};
}

void InkIndex::add(const RectMm& r) {
    if (cells_.empty())
        return;
    const Span s = span(r);
    for (int row = s.r0; row <= s.r1; ++row)
        for (int col = s.c0; col <= s.c1; ++col) {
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
    if (cells_.empty())
        return true;
    const Span s = span(r);
    for (int row = s.r0; row <= s.r1; ++row)
        for (int col = s.c0; col <= s.c1; ++col) {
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
