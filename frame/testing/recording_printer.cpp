// A printer surface for tests: keeps every call with its float arguments, and the current position.
#include "frame/testing/recording_printer.h"

RecordedCall& RecordingPrinter::record(RecordedCall::Kind kind) {
    RecordedCall& call = calls_.emplace_back();
    call.kind = kind;
    call.sheet = sheet_;
    return call;
}

void RecordingPrinter::beginDrawing() {
    if (sheet_ == 0)
        sheet_ = 1;
    sheet_ += pagesPending_;
    pagesPending_ = 0;
}

void RecordingPrinter::setScaleMode(int16_t mode) {
    scaleMode_ = mode;
    record(RecordedCall::Kind::ScaleMode).scaleMode = mode;
}

void RecordingPrinter::Line(float x1, float y1, float x2, float y2, int32_t colour) {
    beginDrawing();
    RecordedCall& call = record(RecordedCall::Kind::Line);
    call.x1 = x1;
    call.y1 = y1;
    call.x2 = x2;
    call.y2 = y2;
    call.colour = colour;
    currentX_ = x2;
    currentY_ = y2;
}

void RecordingPrinter::setCurrentX(float x) {
    currentX_ = x;
    record(RecordedCall::Kind::SetCurrentX).x1 = x;
}

void RecordingPrinter::setCurrentY(float y) {
    currentY_ = y;
    record(RecordedCall::Kind::SetCurrentY).x1 = y;
}

void RecordingPrinter::setFontName(const QString& name) {
    fontName_ = name;
    record(RecordedCall::Kind::FontName).text = name;
}

void RecordingPrinter::setFontSize(float points) {
    fontSize_ = points;
    record(RecordedCall::Kind::FontSize).fontSize = points;
}

void RecordingPrinter::Print(const QString& text) {
    beginDrawing();
    RecordedCall& call = record(RecordedCall::Kind::Print);
    call.text = text;
    call.x1 = currentX_;
    call.y1 = currentY_;
    call.fontSize = fontSize_;
    // Next line: back to the left edge, one font size lower (nobody relies on where).
    currentX_ = 0;
    currentY_ += fontSize_ * 25.4f / 72.0f;
}

void RecordingPrinter::NewPage() {
    record(RecordedCall::Kind::NewPage);
    if (sheet_ > 0)
        ++pagesPending_;
}

std::vector<RecordedBox> RecordingPrinter::boxes() const {
    std::vector<RecordedBox> out;
    for (const RecordedCall& c : calls_)
        if (c.kind == RecordedCall::Kind::Line)
            out.push_back({c.x1, c.y1, c.x2, c.y2, c.colour, c.sheet});
    return out;
}

std::vector<RecordedText> RecordingPrinter::texts() const {
    std::vector<RecordedText> out;
    QString name;
    for (const RecordedCall& c : calls_) {
        if (c.kind == RecordedCall::Kind::FontName)
            name = c.text;
        else if (c.kind == RecordedCall::Kind::Print)
            out.push_back({c.text, c.x1, c.y1, name, c.fontSize, c.sheet});
    }
    return out;
}

int RecordingPrinter::count(RecordedCall::Kind kind) const {
    int n = 0;
    for (const RecordedCall& c : calls_)
        n += c.kind == kind;
    return n;
}
