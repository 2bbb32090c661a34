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

LabelPlacer::LabelPlacer(const Symbology& symbology, RendererVariant renderer,
                         const Module1::SettingsRecord& settings, LabelState& state, Printer& printer,
                         const JobOptions& options)
    : symbology_(symbology), settings_(settings), state_(state), printer_(printer), options_(options),
      grid_(settings, state, options.offsetXMm, options.offsetYMm),
      ctx_{printer, state, settings, renderer, options.bars} {}

void LabelPlacer::skipStartCells() {
    for (int k = 0; k < options_.startCells; ++k) {
        grid_.step(printer_);
        state_.CursorX += options_.emptyCellWidthMm;
        state_.CursorX += settings_.HorizontalSpace;
    }
}

void LabelPlacer::place(const QString& text, int64_t labelNumber) {
    grid_.step(printer_);
    if (options_.cellOrigin) {
        const QPointF at = options_.cellOrigin(grid_.row(), grid_.column(), text);
        state_.CursorX = at.x() + options_.offsetXMm;
        state_.CursorY = at.y() + options_.offsetYMm;
    }
    if (options_.bars.snapDpi > 0)
        state_.CursorX = nextDotEdgeMm(state_.CursorX, options_.bars.snapDpi);
    if (options_.onLabel)
        options_.onLabel(labelNumber, grid_);
    symbology_.composeLabel(text, ctx_);
    state_.CursorX += settings_.HorizontalSpace;
}

void RunLabelJob(LineSource& lines, const Symbology& symbology, RendererVariant renderer,
                 const Module1::SettingsRecord& settings, LabelState& state, Printer& printer,
                 const JobOptions& options) {
    LabelPlacer placer(symbology, renderer, settings, state, printer, options);
    bool startCellsLeft = options.startCells > 0;
    int64_t lineNumber = 0, labelNumber = 0;
    while (const std::optional<QString> line = lines.nextLine()) {
        const std::optional<QString> text = symbology.filterLine(*line);
        ++lineNumber;
        if (options.onLine)
            options.onLine(lineNumber, *line, text);
        if (options.onNotes)
            options.onNotes(notesForLine(symbology, lineNumber, *line, text));
        if (!text)
            continue;
        if (options.composeElsewhere) {
            for (int copy = 0; copy < options.copies; ++copy)
                options.composeElsewhere(++labelNumber, *text);
            continue;
        }
        // Taken when the first label needs its cell, so a job with nothing to print still makes no document.
        if (startCellsLeft) {
            placer.skipStartCells();
            startCellsLeft = false;
        }
        for (int copy = 0; copy < options.copies; ++copy)
            placer.place(*text, ++labelNumber);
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
