// The print job's loop and label grid, shared by the windows and the batch tool.
#include "frame/job/print_job.h"

#include "frame/core/checked.h"
#include "frame/job/draw_modules.h"

#include <limits>

LabelGrid::LabelGrid(const Module1::SettingsRecord& settings, LabelState& state, double offsetXMm,
                     double offsetYMm)
    : settings_(settings), state_(state), offsetXMm_(offsetXMm), offsetYMm_(offsetYMm) {
    state_.CursorX = settings_.LeftMargin + offsetXMm_;
    state_.CursorY = settings_.TopMargin + offsetYMm_;
}

void LabelGrid::step(Printer& printer) {
    if (column_ == settings_.LabelsPerRow) {
        state_.CursorX = settings_.LeftMargin + offsetXMm_;
        if (row_ == settings_.TotalRows) {
            printer.NewPage();
            state_.CursorY = settings_.TopMargin + offsetYMm_;
            row_ = 1;
        } else {
            state_.CursorY += settings_.VerticalSpace;
            row_ = checkedAdd16(row_, 1);
        }
        column_ = 1;
    } else {
        column_ = checkedAdd16(column_, 1);
    }
}

void RunLabelJob(LineSource& lines, const Symbology& symbology, RendererVariant renderer,
                 const Module1::SettingsRecord& settings, LabelState& state, Printer& printer,
                 const JobOptions& options) {
    LabelGrid grid(settings, state, options.offsetXMm, options.offsetYMm);
    LabelContext ctx{printer, state, settings, renderer, options.bars};
    bool startCellsLeft = options.startCells > 0;
    int64_t lineNumber = 0, labelNumber = 0;
    while (const std::optional<QString> line = lines.nextLine()) {
        const std::optional<QString> text = symbology.filterLine(*line);
        ++lineNumber;
        if (options.onLine)
            options.onLine(lineNumber, *line, text);
        if (!text)
            continue;
        // Taken when the first label needs its cell, so a job with nothing to print still makes no document.
        if (startCellsLeft) {
            for (int k = 0; k < options.startCells; ++k) {
                grid.step(printer);
                state.CursorX += options.emptyCellWidthMm;
                state.CursorX += settings.HorizontalSpace;
            }
            startCellsLeft = false;
        }
        for (int copy = 0; copy < options.copies; ++copy) {
            grid.step(printer);
            if (options.cellOrigin) {
                const QPointF at = options.cellOrigin(grid.row(), grid.column(), *text);
                state.CursorX = at.x() + options.offsetXMm;
                state.CursorY = at.y() + options.offsetYMm;
            }
            if (options.bars.snapDpi > 0)
                state.CursorX = nextDotEdgeMm(state.CursorX, options.bars.snapDpi);
            if (options.onLabel)
                options.onLabel(++labelNumber, grid);
            symbology.composeLabel(*text, ctx);
            state.CursorX += settings.HorizontalSpace;
        }
    }
}

LabelCell labelCell(const Module1::SettingsRecord& settings, int64_t n) {
    constexpr int64_t kMax = std::numeric_limits<int16_t>::max();
    const int64_t perRow = settings.LabelsPerRow, rows = settings.TotalRows;
    int64_t page = 1, row, column;
    if (perRow >= 1) {
        const int64_t q = (n - 1) / perRow;
        column = (n - 1) % perRow + 1;
        if (rows >= 1) {
            row = q % rows + 1;
            page = q / rows + 1;
        } else {
            row = q + 1; // no page is ever requested: rows run on down
        }
    } else {
        // The column counter never meets LabelsPerRow again once past it: every label takes the next column.
        // With 0 the first label wraps, to row 2, or to a new page that nothing precedes when TotalRows is 1.
        column = n;
        row = perRow == 0 && rows != 1 ? 2 : 1;
    }
    if (row > kMax || column > kMax)
        throw RuntimeError::overflow();
    return {page, int16_t(row), int16_t(column),
            double(settings.TopMargin) + double(row - 1) * settings.VerticalSpace};
}
