// A printer surface for tests: keeps every call with its float arguments, and the current position.
#pragma once

#include "frame/printing/printer.h"
#include "frame/testing/test_document.h"

#include <QString>
#include <vector>

struct RecordedCall {
    enum class Kind { ScaleMode, Line, SetCurrentX, SetCurrentY, FontName, FontSize, Print, NewPage };
    Kind kind;
    // Line: both corners. SetCurrentX/SetCurrentY: the value in x1. Print: the position it started at in x1,
    // y1.
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t colour = 0;
    int16_t scaleMode = 0;
    float fontSize = 0;
    QString text;  // FontName, Print
    int sheet = 0; // sheet the call landed on, from 1; 0 before the document began
};

struct RecordedBox {
    float x1, y1, x2, y2;
    int32_t colour;
    int sheet;
    bool operator==(const RecordedBox&) const = default;
};

struct RecordedText {
    QString text;
    float x, y; // top-left of the first character cell
    QString fontName;
    float fontSize;
    int sheet;
    bool operator==(const RecordedText&) const = default;
};

// Sheets follow the Qt surface's rule: a page request before anything was drawn starts no sheet, and page
// requests that nothing follows add none.
class RecordingPrinter final : public Printer, public TestDocument {
public:
    void setScaleMode(int16_t mode) override;
    void Line(float x1, float y1, float x2, float y2, int32_t colour) override;
    float CurrentX() const override { return currentX_; }
    float CurrentY() const override { return currentY_; }
    void setCurrentX(float x) override;
    void setCurrentY(float y) override;
    void setFontName(const QString& name) override;
    void setFontSize(float points) override;
    void Print(const QString& text) override;
    void NewPage() override;


    const std::vector<RecordedCall>& calls() const { return calls_; }
    std::vector<RecordedBox> boxes() const;
    std::vector<RecordedText> texts() const;
    int count(RecordedCall::Kind kind) const;
    int16_t scaleMode() const { return scaleMode_; }
    // Sheets the document holds; 0 when nothing was drawn (no document).
    int sheets() const { return sheet_; }
    void clear() { *this = RecordingPrinter(); }

private:
    void beginDrawing();
    RecordedCall& record(RecordedCall::Kind kind);

    std::vector<RecordedCall> calls_;
    float currentX_ = 0, currentY_ = 0;
    int16_t scaleMode_ = 0;
    QString fontName_;
    float fontSize_ = 0;
    int sheet_ = 0;
    int pagesPending_ = 0;
};
