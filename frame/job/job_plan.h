// A job's plan: the settings it prints with, and the shared job loop run with its counts and notes.
#pragma once

#include "frame/job/print_job.h"
#include "frame/settings/program_profiles.h"
#include "frame/sheets/sheet_geometry.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

// Everything the job needs besides the lines and the surface.
struct BatchPlan {
    // The window program whose settings the plan keeps: its name, settings layout, renderer and symbology.
    AppProfile program = lintraProfile();
    const Symbology* symbology = nullptr; // the program's, or a variant of its filter
    // labelsheet's reading of the lines (leftovers taken off, check digits verified, on a sheet a symbol
    // wider than its label skipped), when it has one: `symbology` is this one.
    std::shared_ptr<const Symbology> reading;
    RendererVariant renderer{};
    Module1::SettingsRecord settings;
    JobOptions job; // start cells, copies, offsets, bars; the hooks are set by runBatchJob
    // The printer resolution the inspection checks the bars against (the snapping's, or --printer-dpi);
    // 0: none known.
    double printerDpi = 0;
    // The bar width reduction asked for; job.bars holds it as drawn (whole dots on a dot grid).
    double requestedReductionMm = 0;
    // The sheet of labels the grid was fitted to, with the symbol as centred on it; none without a sheet.
    std::optional<LabelSheet> sheet;
    SymbolBox symbol;

    // With a sheet: where label (row, column) puts the cursor so that the symbol of `text` stands in the
    // middle of its label, mm from the paper's corner.
    QPointF cellOrigin(int16_t row, int16_t column, const QString& text) const;
    // With a sheet: why the symbol of `text` with its quiet zones cannot stand in its label; nothing when it
    // can.
    std::optional<QString> labelFitRefusal(const QString& text) const;

    // The module as drawn: snapped to the dot grid when job.bars asks for it.
    double moduleWidthMm() const;
    // The module as the settings give it.
    double nominalModuleWidthMm() const;
    // The width of one label of standard length: an empty start cell takes it.
    double standardLabelWidthMm() const;
};

// The plan a window program prints a file with: its profile's symbology and renderer, its settings as they
// stand, the bars as drawn.
BatchPlan programPlan(const AppProfile& profile, const Module1::SettingsRecord& settings);

// One label of standard length (GTIN-13's 13 digits, Code 39's 14 characters) composed at (0, 0) with the
// plan's module, bars and fonts, its marks measured as the layout inspection measures them.
SymbolBox measureSymbolBox(const BatchPlan& plan);
// The window program's settings line for the plan's grid, the data file's path made absolute.
QByteArray settingsForWindows(const BatchPlan& plan);

// The sheet's grid in the plan's settings, each symbol centred in its label as measured with the plan's
// module.
void fitToSheet(BatchPlan& plan, const LabelSheet& sheet);

// Why the plan's module cannot be printed on a page `pageWidthMm` wide (it is wider than the page);
// `source` names where the width came from.
std::optional<QString> moduleWidthRefusal(const BatchPlan& plan, const QString& source, double pageWidthMm);
// Why the plan's bar width reduction cannot be printed (a narrow bar thinner than a quarter of a module),
// or nothing when it can.
std::optional<QString> reductionRefusal(const BatchPlan& plan);
// "module 0.190 mm -> 0.169 mm (2 dots at 300 dpi)", "bars 0.050 mm narrower"; empty without adjustments.
QStringList barAdjustmentSummary(const BatchPlan& plan);

struct BatchSummary {
    int64_t linesRead = 0;
    int64_t labels = 0;
    int64_t skipped = 0;
    int64_t warnings = 0;
    int64_t pages = 0;
    int64_t textMarks = 0;   // lines a leading ' was taken off
    int64_t groupSpaces = 0; // lines the spaces between digit groups were taken out of
    int64_t lostLines = 0;   // skipped lines that held something: a product without its label
};

// The shared job loop on `printer`. Notes go to onNote when one is given; onProgress sees the running totals
// after every line; hooks already in plan.job run after the counting.
BatchSummary runBatchJob(const BatchPlan& plan, LineSource& lines, Printer& printer,
                         const std::function<void(const LineNote&)>& onNote = {},
                         const std::function<void(const BatchSummary&)>& onProgress = {});

