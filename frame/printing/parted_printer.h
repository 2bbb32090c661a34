// One run drawn as several documents of at most so many pages each: a file or a print job a part.
#pragma once

#include "frame/printing/module_row.h"
#include "frame/printing/page_surface.h"

#include <functional>
#include <memory>
#include <vector>

// Forwards the drawing to the part being drawn; a page request past a part's last page starts the next
// part at the next drawing, with the same cursor, font and scale mode, so a trailing request makes no empty
// part. finish() completes the last part (the earlier ones are completed as the next begins); abort()
// stops the one being drawn. What the parts wrote is the owner's to keep or discard.
class PartedPrinter final : public DocumentPrinter, public ModuleSurface {
public:
    // Makes part k (from 1), drawing on its own document.
    using MakePart = std::function<std::unique_ptr<PageSurface>(int part)>;
    PartedPrinter(int pagesPerPart, MakePart makePart);
    ~PartedPrinter() override;

    void setScaleMode(int16_t mode) override;
    void Line(float x1, float y1, float x2, float y2, int32_t colour) override;
    float CurrentX() const override { return part_->CurrentX(); }
    float CurrentY() const override { return part_->CurrentY(); }
    void setCurrentX(float x) override { part_->setCurrentX(x); }
    void setCurrentY(float y) override { part_->setCurrentY(y); }
    void setFontName(const QString& name) override;
    void setFontSize(float points) override;
    void Print(const QString& text) override;
    void NewPage() override;
    void drawModules(const ModuleRow& row) override;

    void finish() override;
    void abort() override;
    bool documentBegun() const override { return part_->documentBegun(); }
    // Parts begun so far.
    int parts() const { return partNumber_; }

private:
    void beforeDrawing();

    const int pagesPerPart_;
    MakePart makePart_;
    std::unique_ptr<PageSurface> part_;
    int partNumber_ = 1;
    int pagesInPart_ = 0;  // pages of the part begun so far
    int pagesPending_ = 0; // page requests since the last drawing
    int16_t scaleMode_ = 0;
    bool scaleModeSet_ = false;
    QString fontName_;
    std::optional<float> fontSize_;
};
