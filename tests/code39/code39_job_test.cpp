// lintra's print job over a data file on the recording surface: which lines take cells, and where labels
// land.
#include "code39/code39_symbology.h"

#include "frame/job/data_file.h"
#include "frame/job/print_job.h"
#include "frame/testing/recording_printer.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

TEST(Code39Job, skippedLinesTakeNoCellAndWideLabelsPushTheRow) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("  abc  \r\n");        // trimmed and raised: "ABC"
    file.write("\r\n");               // empty: no cell
    file.write("   \n");              // spaces only: no cell
    file.write("LONG LINE 12345X\n"); // 16 characters: (16 + 2) x 13 = 234 modules
    file.write("k\n");                // starts 234 modules after the long label, plus the gap
    file.write("\tx\r\n");            // tab kept: 13 + 1 + 13 + 13 + 12 x 13 = 196 modules
    file.write("z\n");                // row 2, after the 196-module label
    file.write("last\n");             // third in row 2
    file.write("p2");                 // no final line end; there is no row 3: page 2
    file.close();

    Module1::SettingsRecord settings;
    settings.LabelsPerRow = 3;
    settings.TotalRows = 2;
    settings.TopMargin = 10;
    settings.LeftMargin = 10;
    settings.HorizontalSpace = 5;
    settings.VerticalSpace = 20;
    settings.LineThickness = 0.5f;
    LabelState state;
    RecordingPrinter printer;
    DataFile lines(file.fileName());
    RunLabelJob(lines, code39Symbology(), kSettableWidthRenderer, settings, state, printer);

    // Hand-computed at 0.5 mm modules: a padded label is 104 mm, the gap 5 mm; text 11 mm below the row top.
    const std::vector<RecordedText> expected = {
        {QStringLiteral("ABC"), 10, 21, QStringLiteral("times new roman"), 10, 1},
        {QStringLiteral("LONG LINE 12345X"), 119, 21, QStringLiteral("times new roman"), 10, 1},
        {QStringLiteral("K"), 241, 21, QStringLiteral("times new roman"), 10, 1},
        {QStringLiteral("\tX"), 10, 41, QStringLiteral("times new roman"), 10, 1},
        {QStringLiteral("Z"), 113, 41, QStringLiteral("times new roman"), 10, 1},
        {QStringLiteral("LAST"), 222, 41, QStringLiteral("times new roman"), 10, 1},
        {QStringLiteral("P2"), 10, 21, QStringLiteral("times new roman"), 10, 2},
    };
    const std::vector<RecordedText> texts = printer.texts();
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(expected[k].text.toStdString());
        EXPECT_EQ(texts[k].text, expected[k].text);
        EXPECT_FLOAT_EQ(texts[k].x, expected[k].x);
        EXPECT_FLOAT_EQ(texts[k].y, expected[k].y);
        EXPECT_EQ(texts[k].fontName, expected[k].fontName);
        EXPECT_EQ(texts[k].fontSize, expected[k].fontSize);
        EXPECT_EQ(texts[k].sheet, expected[k].sheet);
    }
    EXPECT_EQ(printer.sheets(), 2);
    EXPECT_EQ(printer.count(RecordedCall::Kind::NewPage), 1);
}

TEST(Code39Job, fileOfBlankLinesDrawsNothing) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("\n   \r\n\r\n  ");
    file.close();
    Module1::SettingsRecord settings;
    LabelState state;
    RecordingPrinter printer;
    DataFile lines(file.fileName());
    RunLabelJob(lines, code39Symbology(), kSettableWidthRenderer, settings, state, printer);
    EXPECT_TRUE(printer.calls().empty());
    EXPECT_EQ(printer.sheets(), 0);
}

} // namespace
