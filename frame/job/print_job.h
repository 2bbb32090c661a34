// The print job's loop and label grid, shared by the windows and the batch tool.
#pragma once

#include "frame/job/label_state.h"
#include "frame/job/line_notes.h"
#include "frame/job/line_source.h"
#include "frame/job/symbology.h"
#include "frame/printing/printer.h"
#include "frame/settings/settings.h"

#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The grid counters of one job. Construction puts the cursor at (LeftMargin, TopMargin) in row 1, before
// column 1; step() gives the next accepted line its cell: next column, or next row, or a new page.
class LabelGrid {
public:
    // The offsets shift the grid's origin (LeftMargin, TopMargin); 0 keeps it where the programs put it.
    LabelGrid(const Module1::SettingsRecord& settings, LabelState& state, double offsetXMm = 0,
              double offsetYMm = 0);
    void step(Printer& printer);
    int16_t row() const { return row_; }
    int16_t column() const { return column_; }

private:
    const Module1::SettingsRecord& settings_;
    LabelState& state_;
    double offsetXMm_, offsetYMm_;
    int16_t row_ = 1;
    int16_t column_ = 0;
};

// What the batch tool may change about a job. The defaults are the programs' own behaviour, call for call.
struct JobOptions {
    // Cells left empty before the first label (a partly used sheet): each takes a grid step, then
    // emptyCellWidthMm and HorizontalSpace, as a label of that width would.
    int startCells = 0;
    double emptyCellWidthMm = 0;
    int copies = 1; // labels per accepted line, in consecutive cells
    double offsetXMm = 0;
    double offsetYMm = 0;
    // Bars fitted to a printer's dots; with snapDpi each label also starts at the first dot at or after its
    // cell.
    BarAdjustment bars;
    // Labels placed by cell (a sheet in labelsheet): where each label's cursor goes, from its row, its
    // column and its text, before the offsets; the cursor's run of HorizontalSpace is then not used.
    std::function<QPointF(int16_t row, int16_t column, const QString& text)> cellOrigin;
    // Every line read: its number from 1, the line and the filter's result.
    std::function<void(int64_t lineNumber, const QString& line, const std::optional<QString>& text)> onLine;
    // Each line's notes as the symbology reads it (notesForLine), right after onLine; runBatchJob makes them
    // once for itself and this hook.
    std::function<void(const std::vector<LineNote>& notes)> onNotes;
    // Right before each label's composition, with the cursor at its cell; labels counted from 1.
    std::function<void(int64_t labelNumber, const LabelGrid& grid)> onLabel;
    // When set, each label (each copy) goes here instead of being placed and composed by the job loop: the
    // receiver composes it with a LabelPlacer of its own (labels counted from 1).
    std::function<void(int64_t labelNumber, const QString& text)> composeElsewhere;
};

// Places and composes labels one after another: grid step, cell, dots, composition, HorizontalSpace. A
// placer made for a later page starts at that page's first cell, as the job's own grid reaches it.
class LabelPlacer {
public:
    LabelPlacer(const Symbology& symbology, RendererVariant renderer, const Module1::SettingsRecord& settings,
                LabelState& state, Printer& printer, const JobOptions& options);
    // The empty cells before the first label.
    void skipStartCells();
    void place(const QString& text, int64_t labelNumber);

private:
    const Symbology& symbology_;
    const Module1::SettingsRecord& settings_;
    LabelState& state_;
    Printer& printer_;
    const JobOptions& options_;
    LabelGrid grid_;
    LabelContext ctx_;
};

// Walks the lines: filter, grid step, composition, HorizontalSpace. Errors pass to the caller.
void RunLabelJob(LineSource& lines, const Symbology& symbology, RendererVariant renderer,
                 const Module1::SettingsRecord& settings, LabelState& state, Printer& printer,
                 const JobOptions& options = {});

// Where the n-th accepted line (from 1) lands, computed without painting. The page is the sheet: a page
// request made before anything was drawn starts none. top is TopMargin + (row - 1) x VerticalSpace.
struct LabelCell {
    int64_t page;
    int16_t row;
    int16_t column;
    double top;
    bool operator==(const LabelCell&) const = default;
};
// Raises Overflow when giving label n its cell would take a counter past 32767, as the job does.
LabelCell labelCell(const Module1::SettingsRecord& settings, int64_t n);
