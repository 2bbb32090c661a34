// The batch tool's job options (start cell, copies, offsets, hooks) on the fixed-width test symbology; the
// defaults must leave the programs' job untouched.
#include "frame/job/print_job.h"
#include "frame/testing/recording_printer.h"
#include "support/fixed_width_symbology.h"

#include <gtest/gtest.h>

namespace {

// 3 x 2 cells, dyadic values so the expected sums are exact.
Module1::SettingsRecord grid() {
    Module1::SettingsRecord s;
    s.LabelsPerRow = 3;
    s.TotalRows = 2;
    s.LeftMargin = 25;
    s.TopMargin = 20;
    s.HorizontalSpace = 2.5f;
    s.VerticalSpace = 37.5f;
    return s;
}

struct Box {
    float x, y;
    int sheet;
    bool operator==(const Box&) const = default;
};

std::vector<Box> run(const QStringList& lines, const JobOptions& options, RecordingPrinter& printer) {
    ListLines source(lines);
    LabelState state;
    FixedWidthSymbology symbology;
    RunLabelJob(source, symbology, kFixedWidthRenderer, grid(), state, printer, options);
    std::vector<Box> boxes;
    for (const RecordedBox& b : printer.boxes())
        boxes.push_back({b.x1, b.y1, b.sheet});
    return boxes;
}

const QStringList kLines{"a", "# skipped", "b", "c", "d"};

} // namespace

TEST(JobOptions, DefaultsAndHooksLeaveTheCallStreamAsTheProgramsMakeIt) {
    RecordingPrinter plain, hooked;
    {
        ListLines source(kLines);
        LabelState state;
        FixedWidthSymbology symbology;
        RunLabelJob(source, symbology, kFixedWidthRenderer, grid(), state, plain);
    }
    JobOptions options;
    std::vector<std::tuple<int64_t, QString, bool>> seen;
    std::vector<int64_t> labels;
    options.onLine = [&](int64_t n, const QString& line, const std::optional<QString>& text) {
        seen.emplace_back(n, line, text.has_value());
    };
    options.onLabel = [&](int64_t n, const LabelGrid&) { labels.push_back(n); };
    run(kLines, options, hooked);

    ASSERT_EQ(plain.calls().size(), hooked.calls().size());
    for (size_t i = 0; i < plain.calls().size(); ++i) {
        const RecordedCall &a = plain.calls()[i], &b = hooked.calls()[i];
        EXPECT_TRUE(a.kind == b.kind && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
                    a.colour == b.colour && a.text == b.text && a.sheet == b.sheet)
            << "call " << i;
    }
    const std::vector<std::tuple<int64_t, QString, bool>> expectedLines{
        {1, "a", true}, {2, "# skipped", false}, {3, "b", true}, {4, "c", true}, {5, "d", true}};
    EXPECT_EQ(seen, expectedLines);
    EXPECT_EQ(labels, (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST(JobOptions, StartCellsCopiesAndOffsets) {
    // Column x: 25, 25 + 22.5 = 47.5, 70 (label 20 mm + gap 2.5); rows at 20 and 57.5.
    struct Case {
        const char* name;
        int start;
        double emptyWidth;
        int copies;
        double dx, dy;
        QStringList lines;
        std::vector<Box> expected;
    } cases[] = {
        {"two empty cells of a label's width",
         2,
         20,
         1,
         0,
         0,
         kLines,
         {{70, 20, 1}, {25, 57.5, 1}, {47.5, 57.5, 1}, {70, 57.5, 1}}},
        {"empty cells of another width move the rest of the row",
         1,
         30,
         1,
         0,
         0,
         {"a", "b", "c"},
         {{57.5, 20, 1}, {80, 20, 1}, {25, 57.5, 1}}},
        {"empty cells filling a row and more",
         4,
         20,
         1,
         0,
         0,
         {"a", "b", "c"},
         {{47.5, 57.5, 1}, {70, 57.5, 1}, {25, 20, 2}}},
        {"nothing accepted: the empty cells make no document", 2, 20, 1, 0, 0, {"# a", "# b"}, {}},
        {"copies fill consecutive cells; a skipped line none",
         0,
         0,
         3,
         0,
         0,
         {"a", "# x", "b"},
         {{25, 20, 1}, {47.5, 20, 1}, {70, 20, 1}, {25, 57.5, 1}, {47.5, 57.5, 1}, {70, 57.5, 1}}},
        {"offsets shift every cell, on later rows and pages too",
         0,
         0,
         1,
         1.5,
         -2,
         {"a", "b", "c", "d", "e", "f", "g"},
         {{26.5, 18, 1},
          {49, 18, 1},
          {71.5, 18, 1},
          {26.5, 55.5, 1},
          {49, 55.5, 1},
          {71.5, 55.5, 1},
          {26.5, 18, 2}}},
        {"all together",
         1,
         20,
         2,
         0.5,
         0.25,
         {"a", "b"},
         {{48, 20.25, 1}, {70.5, 20.25, 1}, {25.5, 57.75, 1}, {48, 57.75, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobOptions options;
        options.startCells = c.start;
        options.emptyCellWidthMm = c.emptyWidth;
        options.copies = c.copies;
        options.offsetXMm = c.dx;
        options.offsetYMm = c.dy;
        RecordingPrinter printer;
        EXPECT_EQ(run(c.lines, options, printer), c.expected);
        if (c.expected.empty())
            EXPECT_EQ(printer.sheets(), 0);
    }
}
