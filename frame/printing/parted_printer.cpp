// One run drawn as several documents of at most so many pages each: a file or a print job a part.
#include "frame/printing/parted_printer.h"

PartedPrinter::PartedPrinter(int pagesPerPart, MakePart makePart)
    : pagesPerPart_(pagesPerPart), makePart_(std::move(makePart)), part_(makePart_(1)) {}

PartedPrinter::~PartedPrinter() = default;

void PartedPrinter::setScaleMode(int16_t mode) {
    scaleMode_ = mode;
    scaleModeSet_ = true;
    part_->setScaleMode(mode);
}

void PartedPrinter::setFontName(const QString& name) {
    fontName_ = name;
    part_->setFontName(name);
}

void PartedPrinter::setFontSize(float points) {
    fontSize_ = points;
    part_->setFontSize(points);
}

void PartedPrinter::NewPage() {
    // Before the first drawing a page request starts no sheet, as on one document.
    if (pagesInPart_ > 0)
        ++pagesPending_;
}

void PartedPrinter::beforeDrawing() {
    if (pagesInPart_ == 0)
        pagesInPart_ = 1;
    for (; pagesPending_ > 0; --pagesPending_) {
        if (pagesInPart_ < pagesPerPart_) {
            part_->NewPage();
            ++pagesInPart_;
            continue;
        }
        // The part is full: complete it and go on in the next, where the drawing left off.
        const float x = part_->CurrentX(), y = part_->CurrentY();
        part_->finish();
        part_ = makePart_(++partNumber_);
        if (scaleModeSet_)
            part_->setScaleMode(scaleMode_);
        if (!fontName_.isEmpty())
            part_->setFontName(fontName_);
        if (fontSize_)
            part_->setFontSize(*fontSize_);
        part_->setCurrentX(x);
        part_->setCurrentY(y);
        pagesInPart_ = 1;
    }
}

void PartedPrinter::Line(float x1, float y1, float x2, float y2, int32_t colour) {
    beforeDrawing();
    part_->Line(x1, y1, x2, y2, colour);
}

void PartedPrinter::Print(const QString& text) {
    beforeDrawing();
    part_->Print(text);
}

void PartedPrinter::drawModules(const ModuleRow& row) {
    if (row.count <= 0)
        return;
    beforeDrawing();
    part_->drawModules(row);
}

void PartedPrinter::finish() { part_->finish(); }

void PartedPrinter::abort() { part_->abort(); }
