// The job loop and label grid on a fixed-width test symbology, against the grid formula and hand counts.
#include "frame/core/errors.h"
#include "frame/job/print_job.h"
#include "frame/testing/recording_printer.h"
#include "support/fixed_width_symbology.h"

#include <gtest/gtest.h>

namespace {

Module1::SettingsRecord gridSettings(int16_t perRow, int16_t rows) {
    Module1::SettingsRecord s;
    s.LabelsPerRow = perRow;
    s.TotalRows = rows;
    s.LeftMargin = 25;
    s.TopMargin = 20;
    s.HorizontalSpace = 2.5f;
    s.VerticalSpace = 37.5f; // dyadic values: the loop's sums and the formula agree exactly
    return s;
}

struct Job {
    RecordingPrinter printer;
    LabelState state;
    FixedWidthSymbology symbology;
    void run(const Module1::SettingsRecord& s, LineSource& lines) {
        RunLabelJob(lines, symbology, kFixedWidthRenderer, s, state, printer);
    }
};

struct GridRow {
    const char* name;
    int16_t perRow, rows;
    int labels;
    int sheets, newPages; // hand count
    LabelCell last;       // hand-derived cell of the last label (top filled in from its row)
};

TEST(LabelGrid, LoopFollowsTheGridFormula) {
    const GridRow table[] = {
        {"no accepted line: no document", 3, 2, 0, 0, 0, {}},
        {"exactly one full page", 3, 2, 6, 1, 0, {1, 2, 3, 0}},
        {"one label more: alone at the top-left of page 2", 3, 2, 7, 2, 1, {2, 1, 1, 0}},
        {"TotalRows 1: every row on its own page", 3, 1, 7, 3, 2, {3, 1, 1, 0}},
        {"LabelsPerRow 1: one label per row", 1, 3, 4, 2, 1, {2, 1, 1, 0}},
        {"LabelsPerRow 1, TotalRows 1: a page each", 1, 1, 3, 3, 2, {3, 1, 1, 0}},
        {"LabelsPerRow 0: all in row 2", 0, 3, 4, 1, 0, {1, 2, 4, 0}},
        {"LabelsPerRow 0, TotalRows 1: first page request wastes no sheet", 0, 1, 4, 1, 1, {1, 1, 4, 0}},
        {"LabelsPerRow 0, TotalRows 0", 0, 0, 3, 1, 0, {1, 2, 3, 0}},
        {"LabelsPerRow negative: never wraps", -2, 3, 5, 1, 0, {1, 1, 5, 0}},
        {"TotalRows 0: rows run past the page", 2, 0, 9, 1, 0, {1, 5, 1, 0}},
        {"TotalRows negative", 2, -1, 9, 1, 0, {1, 5, 1, 0}},
    };
    for (const GridRow& row : table) {
        SCOPED_TRACE(row.name);
        const Module1::SettingsRecord s = gridSettings(row.perRow, row.rows);
        QStringList lines;
        for (int i = 0; i < row.labels; ++i)
            lines << QString::number(i) << "# skipped: takes no cell";
        ListLines source(lines);
        Job job;
        job.run(s, source);

        const auto boxes = job.printer.boxes();
        ASSERT_EQ(int(boxes.size()), row.labels);
        EXPECT_EQ(job.printer.sheets(), row.sheets);
        EXPECT_EQ(job.printer.count(RecordedCall::Kind::NewPage), row.newPages);
        for (int n = 1; n <= row.labels; ++n) {
            SCOPED_TRACE(n);
            const LabelCell cell = labelCell(s, n);
            const double left = 25 + (cell.column - 1) * (FixedWidthSymbology::kWidthMm + 2.5);
            const RecordedBox& box = boxes[n - 1];
            EXPECT_EQ(box.sheet, cell.page);
            EXPECT_EQ(box.x1, float(left));
            EXPECT_EQ(box.y1, float(cell.top));
            EXPECT_EQ(cell.top, 20 + (cell.row - 1) * 37.5);
        }
        if (row.labels > 0) {
            const LabelCell last = labelCell(s, row.labels);
            EXPECT_EQ(last.page, row.last.page);
            EXPECT_EQ(last.row, row.last.row);
            EXPECT_EQ(last.column, row.last.column);
            // HorizontalSpace follows every label, the last one too.
            const double lastLeft = 25 + (last.column - 1) * (FixedWidthSymbology::kWidthMm + 2.5);
            EXPECT_EQ(job.state.CursorX, lastLeft + FixedWidthSymbology::kWidthMm + 2.5);
            EXPECT_EQ(job.state.CursorY, last.top);
        } else {
            EXPECT_EQ(job.state.CursorX, 25);
            EXPECT_EQ(job.state.CursorY, 20);
        }
    }
}

TEST(LabelGrid, EachCounterOverflowsPast32767) {
    struct Case {
        const char* name;
        int16_t perRow, rows;
    };
    const Case cases[] = {
        {"column: LabelsPerRow negative", -1, 1},
        {"column: LabelsPerRow 0", 0, 5},
        {"column: LabelsPerRow 0, TotalRows 1", 0, 1},
        {"row: TotalRows 0", 1, 0},
        {"row: TotalRows negative", 1, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Module1::SettingsRecord s = gridSettings(c.perRow, c.rows);
        EXPECT_NO_THROW(labelCell(s, 32767));
        EXPECT_THROW(labelCell(s, 32768), RuntimeError);

        RepeatedLines source("x", 32770);
        Job job;
        try {
            job.run(s, source);
            FAIL() << "no overflow";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::Overflow);
        }
        // The 32767 labels before stay drawn; the 32768th is not.
        EXPECT_EQ(job.printer.boxes().size(), 32767u);
    }
}

TEST(LabelGrid, LargeGridNeedsNoLoopToPlaceALabel) {
    // 3 x 8 on a sheet: label 100000 is the 99999th after the first: q = 33333 rows, page 4167, row 6,
    // column 1.
    const LabelCell c = labelCell(gridSettings(3, 8), 100000);
    EXPECT_EQ(c, (LabelCell{4167, 6, 1, 20 + 5 * 37.5}));
}

TEST(PrintJob, FilterAndCompositionRunInOrderAndSettingsStayUntouched) {
    const Module1::SettingsRecord s = gridSettings(2, 2);
    const Module1::SettingsRecord before = s;
    ListLines source({"#a", "b", "#c", "", "d"});
    Job job;
    job.run(s, source);
    EXPECT_EQ(s, before);
    // "b", "" and "d" are accepted: columns 1 and 2 of row 1, then column 1 of row 2.
    const auto boxes = job.printer.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].x1, 25.0f);
    EXPECT_EQ(boxes[2].y1, 57.5f);
}

} // namespace
