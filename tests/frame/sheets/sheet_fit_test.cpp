// A symbol's box as measured from its composition, against the standards' sizes, and the window programs'
// settings line written for a sheet.
#include "apps/labelsheet/batch_plan.h"
#include "frame/sheets/sheet_fit.h"

#include "frame/printing/fonts.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

BatchPlan planFor(QStringList args) {
    installFontSubstitutions();
    const ParsedCommandLine parsed = parseBatchCommandLine(QStringList{"labelsheet"} + args);
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.text.toStdString();
    return makeBatchPlan(parsed.options, std::nullopt);
}

} // namespace

TEST(SheetFit, SymbolBoxOfEachSymbology) {
    // GTIN-13: 95 modules of 0.325 mm, 11 and 7 of quiet zone; guards 12 mm; the digits below, the leading
    // one left of the bars, their tops 1 mm above the guards' end. Code 39 at 0.25 mm: 16 blocks of 13
    // modules advance, the last module the gap after the stop character; bars 10 mm, text below them.
    struct Case {
        QStringList args;
        double advance, barsRight, quietLeft, quietRight, textTop;
        bool textLeftOfBars;
    } cases[] = {
        {{"--symbology", "gtin13", "--data", "d", "--check"}, 30.875, 30.875, 3.575, 2.275, 11, true},
        {{"--symbology", "code39", "--data", "d", "--check", "--line-thickness", "0.25"},
         52,
         51.75,
         2.5,
         2.5,
         11,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const SymbolBox box = measureSymbolBox(planFor(c.args));
        EXPECT_NEAR(box.advanceMm, c.advance, 1e-5);
        EXPECT_NEAR(box.barsLeftMm, 0, 1e-6);
        EXPECT_NEAR(box.barsRightMm, c.barsRight, 1e-5);
        EXPECT_NEAR(box.quietLeftMm, c.quietLeft, 1e-9);
        EXPECT_NEAR(box.quietRightMm, c.quietRight, 1e-9);
        EXPECT_NEAR(box.marksMm.top(), 0, 1e-6);
        // Text of 10 points (3.53 mm) with its line's descent, its top 1 mm above the guards' end (GTIN-13)
        // or 1 mm under the bars (Code 39).
        EXPECT_GT(box.marksMm.bottom(), c.textTop + 3.5);
        EXPECT_LT(box.marksMm.bottom(), c.textTop + 4.5);
        EXPECT_EQ(box.marksMm.left() < -1, c.textLeftOfBars);
    }
}

TEST(SheetFit, SheetGridIntoTheWindowProgramsSettings) {
    // a4-3x8-70x37 described on the command line: GTIN-13's 30.875 mm bars 19.5625 mm into each 70 mm label.
    const BatchPlan plan = planFor({"--symbology", "gtin13", "--data", "codes.txt", "--label", "70x37",
                                    "--pitch", "70x37", "--grid", "3x8", "--write-settings", "q.inf"});
    ASSERT_TRUE(plan.sheet);
    const QByteArray line = settingsForWindows(plan);
    EXPECT_TRUE(line.startsWith("3,8,")) << line.constData();
    EXPECT_TRUE(line.contains(",19.5625,39.125,37,\"")) << line.constData();
    EXPECT_TRUE(line.endsWith(QDir::current().absoluteFilePath("codes.txt").toUtf8() + "\"\r\n"))
        << line.constData();
    // A grid value given beside the sheet wins; the others stay the sheet's.
    const BatchPlan moved = planFor({"--symbology", "gtin13", "--data", "codes.txt", "--label", "70x37",
                                     "--pitch", "70x37", "--grid", "3x8", "--check", "--top", "4"});
    EXPECT_EQ(moved.settings.TopMargin, 4.0f);
    EXPECT_EQ(moved.settings.LeftMargin, 19.5625f);
    EXPECT_EQ(moved.settings.TotalRows, 8);
}
