// The counting surface keeps the totals the big-input checks read.
#include "frame/job/print_job.h"
#include "frame/testing/counting_printer.h"
#include "support/fixed_width_symbology.h"

#include <gtest/gtest.h>

TEST(CountingPrinter, TotalsAndSheets) {
    CountingPrinter p;
    p.NewPage(); // before anything was drawn: no sheet
    p.setScaleMode(6);
    p.Line(1, 2, 3, 4, kBlack);
    EXPECT_EQ(p.CurrentX(), 3);
    EXPECT_EQ(p.CurrentY(), 4);
    p.Line(3, 2, 5, 4, kWhite);
    p.setCurrentX(1);
    p.setCurrentY(5);
    p.Print("12345");
    p.NewPage();
    p.Line(1, 2, 3, 4, kBlack);
    p.NewPage(); // trailing: no sheet
    EXPECT_EQ(p.blackBoxes(), 2);
    EXPECT_EQ(p.whiteBoxes(), 1);
    EXPECT_EQ(p.texts(), 1);
    EXPECT_EQ(p.textCharacters(), 5);
    EXPECT_EQ(p.newPageCalls(), 3);
    EXPECT_EQ(p.sheets(), 2);
    EXPECT_EQ(p.scaleModeCalls(), 1);
    EXPECT_EQ(p.maxX(), 5);
}

TEST(CountingPrinter, SheetsOfAJobMatchTheGrid) {
    Module1::SettingsRecord s;
    s.LabelsPerRow = 3;
    s.TotalRows = 8;
    RepeatedLines lines("x", 100000);
    CountingPrinter p;
    LabelState state;
    FixedWidthSymbology symbology;
    RunLabelJob(lines, symbology, kFixedWidthRenderer, s, state, p);
    EXPECT_EQ(p.blackBoxes(), 100000);
    EXPECT_EQ(p.sheets(), labelCell(s, 100000).page);
    EXPECT_EQ(p.sheets(), (100000 + 23) / 24); // 24 labels a sheet
}
