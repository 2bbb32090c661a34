// labelsheet's plan: the command line's options made the settings and job the matching program prints with.
#include "apps/labelsheet/batch_plan.h"

#include "code39/code39_reading.h"
#include "code39/code39_symbology.h"
#include "frame/job/draw_modules.h"
#include "frame/job/line_reading.h"
#include "gtin13/gtin13_reading.h"
#include "gtin13/gtin13_symbology.h"

namespace {

// What labelsheet reads of a line: the symbology's reading, then, on a sheet, the label's room.
LineReader batchReader(const BatchOptions& options, const BatchPlan& plan) {
    LineReader read;
    if (options.symbology == SymbologyKind::Code39)
        read = [](const QString& line) { return readCode39Line(line); };
    else
        read = [reading =
                    Gtin13ReadingOptions{options.addCheckDigit, options.upcA, options.keepWrongCheckDigits}](
                   const QString& line) { return readGtin13Line(line, reading); };
    if (!plan.sheet)
        return read;
    // A copy of the plan: its users copy it, the reader is shared among them.
    return [read, fit = plan](const QString& line) {
        LineReading r = read(line);
        if (r.text)
            if (const auto refusal = fit.labelFitRefusal(*r.text)) {
                r.text.reset();
                r.warnings.clear();
                r.remarks.clear();
                r.skipReason = *refusal;
            }
        return r;
    };
}

} // namespace

BatchPlan makeBatchPlan(const BatchOptions& options, const std::optional<QByteArray>& settingsFile) {
    // The settings and the drawing of the program that prints the symbology; labelsheet reads the lines.
    BatchPlan plan =
        programPlan(options.symbology == SymbologyKind::Code39 ? lintraProfile(&code39Symbology())
                                                               : quarnelProfile(&gtin13Symbology()),
                    {});

    Module1::SettingsRecord& s = plan.settings;
    if (settingsFile)
        Module1::parseSettingsLine(*settingsFile, plan.program.hasLineThickness, s);
    const SettingsOverrides& o = options.overrides;
    if (o.lineThicknessMm)
        s.LineThickness = *o.lineThicknessMm;
    if (!options.dataPath.isEmpty())
        s.DataFile = options.dataPath;

    plan.job.startCells = options.start;
    plan.job.copies = options.copies;
    plan.job.offsetXMm = options.offsetXMm;
    plan.job.offsetYMm = options.offsetYMm;
    plan.requestedReductionMm = options.barWidthReductionMm;
    plan.job.bars = {options.snapDpi > 0 ? snappedReductionMm(options.barWidthReductionMm, options.snapDpi)
                                         : options.barWidthReductionMm,
                     options.snapDpi};
    plan.printerDpi = options.snapDpi > 0 ? options.snapDpi : options.printerDpi;
    plan.job.emptyCellWidthMm = plan.standardLabelWidthMm();

    // A sheet's grid takes the settings file's place; single fields given on the command line still win.
    if (options.sheet)
        fitToSheet(plan, *options.sheet);
    if (o.labelsPerRow)
        s.LabelsPerRow = *o.labelsPerRow;
    if (o.rows)
        s.TotalRows = *o.rows;
    if (o.topMm)
        s.TopMargin = *o.topMm;
    if (o.leftMm)
        s.LeftMargin = *o.leftMm;
    if (o.hgapMm)
        s.HorizontalSpace = *o.hgapMm;
    if (o.vpitchMm)
        s.VerticalSpace = *o.vpitchMm;
    // On a sheet each label is placed by its cell, unless the grid's figures were given by hand.
    if (plan.sheet && !o.topMm && !o.leftMm && !o.hgapMm && !o.vpitchMm)
        plan.job.cellOrigin = [plan](int16_t row, int16_t column, const QString& text) {
            return plan.cellOrigin(row, column, text);
        };
    plan.reading = std::make_shared<ReadingSymbology>(batchReader(options, plan), *plan.symbology);
    plan.symbology = plan.reading.get();
    return plan;
}
