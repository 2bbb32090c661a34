// labelsheet's layout inspection: what would make a sheet fail at a scanner or on paper, found from what the
// job draws; --check runs it alone, every print run beside the drawing.
#pragma once

#include "frame/job/job_plan.h"

#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

struct LayoutDefect {
    enum class Kind {
        ModuleWidth,      // outside the range the symbology's standard allows (after snapping)
        DotGrid,          // not a whole number of the printer's dots
        ReductionPastDot, // a bar width reduction larger than the printer's dot
        SymbolTooLarge,   // with a sheet: the symbol cannot stand in its label at this module width
        WrongPaper,       // with a sheet: it is made for another page than the one printed on
        LeftQuietZone,    // less light space before a symbol than its standard quiet zone
        RightQuietZone,   // ... after it
        PastPageEdge,     // bars or text beyond the page
        PastPrintable,    // bars or text beyond the printer queue's printable area
        RowsOverlap,      // a row's labels reach into the next row's
        LabelsOverlap,    // a label's marks reach into its left neighbour's in the same row
        OutsideLabel,     // with a sheet: bars, quiet zones or text leave the label they are printed for
        TextWarning,      // a line's text will not scan as it stands (a wrong check digit, a character
                          // the symbology lacks)
        SkippedLine,      // a line that held a code prints no label (a blank line is no defect)
    };
    Kind kind;
    int64_t count;   // labels or lines affected
    QString message; // the first of them, with the figures
    QString labels;  // the labels named, "22, 23, 24" (the printable area's cuts)
};

// The layout inspection of one job: every figure comes from what the job really draws. --check runs the job
// on the inspection's surface alone; a print run runs it there with the real surface behind, in one pass.
class LayoutInspection {
public:
    // `drawOn`, when given, is the surface the job really draws on: it gets every call first and answers
    // the current position.
    LayoutInspection(const BatchPlan& plan, QSizeF pageMm, Printer* drawOn = nullptr);
    ~LayoutInspection();
    LayoutInspection(const LayoutInspection&) = delete;
    LayoutInspection& operator=(const LayoutInspection&) = delete;

    // The surface to run the job on.
    Printer& surface();
    // `job` with the inspection's hooks run after its own.
    JobOptions hooked(JobOptions job);
    // The printer queue's printable area, in mm from the paper's corner: marks beyond it are cut.
    void setPrintableArea(double left, double top, double right, double bottom);
    // Where the sheet's labels lie against the job's offsets (by default they move with them); a queue's
    // printable-area origin moves the marks but not the paper's labels.
    void setSheetOffset(double xMm, double yMm);
    // After the job: one defect per kind, in the order of the Kind list; empty when the sheet is sound.
    std::vector<LayoutDefect> defects();

    // The inspection of a batch of whole pages that begins at page `firstPage`, drawn on `drawOn`: judged as
    // this one judges (printable area, sheet offset), without the plan's own findings. Parts merged in page
    // order find what one inspection of all the pages finds.
    std::unique_ptr<LayoutInspection> part(Printer* drawOn, int64_t firstPage) const;
    void merge(LayoutInspection& part);

private:
    struct PartTag {};
    LayoutInspection(PartTag, const LayoutInspection& whole, Printer* drawOn, int64_t firstPage);
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs the job loop on an inspecting surface alone.
std::vector<LayoutDefect> checkLayout(const BatchPlan& plan, QSizeF pageMm, LineSource& lines);

// A print run's one line for a defect of the sheet ("27 labels overlap the row above"); nothing for the
// kinds that the run already reports line by line (wrong check digits, characters Code 39 lacks).
std::optional<QString> sheetWarning(const LayoutDefect& defect);
