// A printer surface for very large inputs: keeps only totals, so its memory does not grow with the job.
#include "frame/testing/counting_printer.h"

#include <QString>
#include <algorithm>

void CountingPrinter::beginDrawing() {
    if (sheets_ == 0)
        sheets_ = 1;
    sheets_ += pagesPending_;
    pagesPending_ = 0;
}

void CountingPrinter::setScaleMode(int16_t mode) {
    scaleMode_ = mode;
    ++scaleModeCalls_;
}

void CountingPrinter::Line(float x1, float y1, float x2, float y2, int32_t colour) {
    beginDrawing();
    ++(colour == kWhite ? whiteBoxes_ : blackBoxes_);
    maxX_ = std::max({maxX_, x1, x2});
    maxY_ = std::max({maxY_, y1, y2});
    currentX_ = x2;
    currentY_ = y2;
}

void CountingPrinter::Print(const QString& text) {
    beginDrawing();
    ++texts_;
    textCharacters_ += text.size();
    maxX_ = std::max(maxX_, currentX_);
    maxY_ = std::max(maxY_, currentY_);
    currentX_ = 0;
    currentY_ += fontSize_ * 25.4f / 72.0f;
}

void CountingPrinter::NewPage() {
    ++newPageCalls_;
    if (sheets_ > 0)
        ++pagesPending_;
}
