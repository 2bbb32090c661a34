// A printer surface for very large inputs: keeps only totals, so its memory does not grow with the job.
#pragma once

#include "frame/printing/printer.h"
#include "frame/testing/test_document.h"

#include <cstdint>

class CountingPrinter final : public Printer, public TestDocument {
public:
    void setScaleMode(int16_t mode) override;
    void Line(float x1, float y1, float x2, float y2, int32_t colour) override;
    float CurrentX() const override { return currentX_; }
    float CurrentY() const override { return currentY_; }
    void setCurrentX(float x) override { currentX_ = x; }
    void setCurrentY(float y) override { currentY_ = y; }
    void setFontName(const QString&) override {}
    void setFontSize(float points) override { fontSize_ = points; }
    void Print(const QString& text) override;
    void NewPage() override;


    int16_t scaleMode() const { return scaleMode_; }
    int64_t scaleModeCalls() const { return scaleModeCalls_; }
    int64_t blackBoxes() const { return blackBoxes_; }
    int64_t whiteBoxes() const { return whiteBoxes_; }
    int64_t texts() const { return texts_; }
    int64_t textCharacters() const { return textCharacters_; }
    int64_t newPageCalls() const { return newPageCalls_; }
    // Sheets as the Qt surface makes them; 0 when nothing was drawn.
    int64_t sheets() const { return sheets_; }
    // Extent of everything drawn, in mm (boxes' corners and text starts).
    float maxX() const { return maxX_; }
    float maxY() const { return maxY_; }

private:
    void beginDrawing();

    float currentX_ = 0, currentY_ = 0;
    float fontSize_ = 0;
    int16_t scaleMode_ = 0;
    int64_t scaleModeCalls_ = 0, blackBoxes_ = 0, whiteBoxes_ = 0, texts_ = 0, textCharacters_ = 0;
    int64_t newPageCalls_ = 0, sheets_ = 0, pagesPending_ = 0;
    float maxX_ = 0, maxY_ = 0;
};
