// --check: one layout per defect, each changing one thing of a clean one, with figures derived by hand from
// the symbols' standard sizes (GTIN-13: 95 modules of 0.325 mm; Code 39: 13 modules a character).
#include "apps/labelsheet/batch_plan.h"
#include "frame/inspection/layout_defects.h"
#include "support/fixed_width_symbology.h"

#include <gtest/gtest.h>

namespace {

using Kind = LayoutDefect::Kind;

struct Case {
    const char* name;
    SymbologyKind kind;
    QStringList options; // on top of the clean layout
    QStringList lines;   // empty: 24 valid lines, one full A4 page of 3 x 8
    std::vector<Kind> expected;
    int64_t firstCount = 0;   // count of the first expected defect, when checked
    const char* message = ""; // part of the first expected defect's message
};

QStringList fullPage(SymbologyKind kind) {
    QStringList lines;
    for (int i = 0; i < 24; ++i)
        lines << (kind == SymbologyKind::Gtin13 ? QStringLiteral("4006381333931")
                                                : QStringLiteral("CODE%1").arg(i));
    return lines;
}

} // namespace

TEST(LayoutCheck, OneRowPerDefect) {
    // Clean GTIN-13: x0 = 20, 90.875, 161.75; the row ends at 192.625 mm, 17.375 mm from the edge; rows 35 mm
    // apart from 15 mm, the last row's text ends near 275 mm of 297.
    // Clean Code 39 at 0.25 mm: labels 52 mm wide (208 modules), bars of 8 characters 32.25 mm, then white.
    const Case cases[] = {
        {"clean GTIN-13", SymbologyKind::Gtin13, {}, {}, {}},
        {"clean Code 39", SymbologyKind::Code39, {}, {}, {}},
        {"Code 39 module below 0.19 mm",
         SymbologyKind::Code39,
         {"--line-thickness", "0.15"},
         {},
         {Kind::ModuleWidth},
         1,
         "module width 0.15 mm is below Code 39's 0.19 mm"},
        // The limit as typed: held as the float nearest 0.19 (0.189999998), it passes; the next float
        // down written as 0.1899999 does not.
        {"Code 39 module of exactly 0.19 mm", SymbologyKind::Code39, {"--line-thickness", "0.19"}, {}, {}},
        {"Code 39 module one float below 0.19 mm",
         SymbologyKind::Code39,
         {"--line-thickness", "0.18999998"},
         {},
         {Kind::ModuleWidth},
         1,
         "module width 0.18999998 mm is below Code 39's 0.19 mm"},
        {"GTIN-13 left margin under 11 modules (3.575 mm)",
         SymbologyKind::Gtin13,
         {"--left", "3"},
         {},
         {Kind::LeftQuietZone},
         8,
         "label 1 (page 1, row 1, column 1) has 3.000 mm of light space before its bars; "
         "GTIN-13 (11 modules left, 7 right) needs 3.575 mm"},
        // 36.375 + 3 x 30.875 + 2 x 40 = 209 mm: 1 mm to the edge, under 7 modules (2.275 mm).
        {"GTIN-13 row ending 1 mm from the page edge",
         SymbologyKind::Gtin13,
         {"--left", "36.375"},
         {},
         {Kind::RightQuietZone},
         8,
         "label 3 (page 1, row 1, column 3) has 1.000 mm of light space after its bars"},
        // 14 characters leave one blank module after the stop character: 0.25 mm to the next label's bars.
        {"Code 39 of 14 characters without a gap",
         SymbologyKind::Code39,
         {"--hgap", "0"},
         {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},
         {Kind::LeftQuietZone, Kind::RightQuietZone},
         2,
         "label 2 (page 1, row 1, column 2) has 0.250 mm of light space before its bars; Code 39 (10 "
         "modules) "
         "needs 2.500 mm"},
        // The 8th row starts at 15 + 7 x 40 = 295 mm; its guard bars alone reach 307 mm.
        {"rows running past the bottom of the page",
         SymbologyKind::Gtin13,
         {"--vpitch", "40"},
         {},
         {Kind::PastPageEdge},
         3,
         "label 22 (page 1, row 8, column 1) runs"},
        // Digits start 11 mm below the bars' top: a 12 mm pitch puts them into the next row's bars.
        {"rows closer than the labels are tall",
         SymbologyKind::Gtin13,
         {"--vpitch", "12"},
         {},
         {Kind::RowsOverlap},
         21,
         "label 4 (page 1, row 2, column 1) reaches"},
        // Without a gap, each label's first digit (2.125 mm left of its bars) stands on the end guard of the
        // label before it; the quiet zones go with it.
        {"GTIN-13 labels without a gap",
         SymbologyKind::Gtin13,
         {"--hgap", "0"},
         {},
         {Kind::LeftQuietZone, Kind::RightQuietZone, Kind::LabelsOverlap},
         16,
         "label 2 (page 1, row 1, column 2) has 0.000 mm of light space before its bars"},
        // A gap of minus one label width: each label drawn on top of the one before.
        {"Code 39 labels on top of one another",
         SymbologyKind::Code39,
         {"--hgap", "-52"},
         {},
         {Kind::LeftQuietZone, Kind::RightQuietZone, Kind::LabelsOverlap},
         16},
        {"a wrong GTIN-13 check digit",
         SymbologyKind::Gtin13,
         {},
         {"4006381333931", "", "4006381333930", "5901234123457"},
         {Kind::SkippedLine},
         1,
         "line 3 is skipped: wrong check digit 0, expected 1"},
        // A blank line loses no product: no defect. Spreadsheet leftovers are taken off first.
        {"lines a print run would skip",
         SymbologyKind::Gtin13,
         {},
         {"", "'4006381333931", "4 006381 333931", "4,00638E+12", "400638133393", "5901234123457"},
         {Kind::SkippedLine},
         2,
         "line 4 is skipped: the spreadsheet turned the number into scientific notation"},
        {"a character Code 39 lacks",
         SymbologyKind::Code39,
         {},
         {"OK", "A*B"},
         {Kind::TextWarning},
         1,
         "line 2: character 2 '*' (U+002A) is not in the Code 39 table"},
        {"a character outside the Basic Multilingual Plane counts once",
         SymbologyKind::Code39,
         {},
         {QString::fromUcs4(U"A\U0001D11EB")},
         {Kind::TextWarning},
         1,
         "line 1: character 2 '\xF0\x9D\x84\x9E' (U+1D11E) is not in the Code 39 table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args{"labelsheet", "--symbology", symbologyName(c.kind), "--data", "d", "--check"};
        QStringList layout = c.kind == SymbologyKind::Gtin13
                                 ? QStringList{"--labels-per-row", "3",  "--rows", "8",  "--top",    "15",
                                               "--left",           "20", "--hgap", "40", "--vpitch", "35"}
                                 : QStringList{"--labels-per-row", "3",   "--rows", "8", "--top",    "15",
                                               "--left",           "10",  "--hgap", "5", "--vpitch", "35",
                                               "--line-thickness", "0.25"};
        for (qsizetype k = 0; k + 1 < c.options.size(); k += 2)
            layout[layout.indexOf(c.options[k]) + 1] = c.options[k + 1];
        const ParsedCommandLine parsed = parseBatchCommandLine(args + layout);
        ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.text.toStdString();
        const BatchPlan plan = makeBatchPlan(parsed.options, std::nullopt);
        ListLines lines(c.lines.isEmpty() ? fullPage(c.kind) : c.lines);
        const std::vector<LayoutDefect> defects = checkLayout(plan, QSizeF(210, 297), lines);

        std::vector<Kind> kinds;
        for (const LayoutDefect& d : defects)
            kinds.push_back(d.kind);
        QString all;
        for (const LayoutDefect& d : defects)
            all += QStringLiteral("\n  %1 x %2").arg(d.count).arg(d.message);
        EXPECT_EQ(kinds, c.expected) << all.toStdString();
        if (!defects.empty() && !c.expected.empty() && defects[0].kind == c.expected[0]) {
            EXPECT_EQ(defects[0].count, c.firstCount);
            EXPECT_TRUE(defects[0].message.contains(QString::fromUtf8(c.message)))
                << defects[0].message.toStdString();
        }
    }
}

TEST(LayoutCheck, EachLabelStaysOnItsLabelOfTheSheet) {
    // The a4-3x8-70x37 sheet: labels 70 x 37 mm from (0, 0.5). Code 39 at 0.25 mm: the 52 mm block centred,
    // 9 mm in. A 21-character line is 23 blocks of 13 modules, its bars (23 x 13 - 1) x 0.25 = 74.5 mm from
    // 70 + 9 = 79 mm: 153.5, 13.5 mm past the second label's right edge at 140.
    const QStringList sheet{"--label", "70x37", "--pitch", "70x37", "--grid", "3x8"};
    const Case cases[] = {
        {"GTIN-13 centred", SymbologyKind::Gtin13, {}, {}, {}},
        {"Code 39 at 0.25 mm centred", SymbologyKind::Code39, {"--line-thickness", "0.25"}, {}, {}},
        // Each symbol is centred in its own label whatever its length; one wider than its label is skipped,
        // never drawn across its neighbour: 21 characters are (23 x 13 - 1) x 0.25 = 74.5 mm of bars and
        // 5 mm of quiet zones, 79.5 mm for a 70 mm label; 70 / 318 modules = 0.2201 mm would fit.
        {"21 characters of Code 39",
         SymbologyKind::Code39,
         {"--line-thickness", "0.25"},
         {"A", "ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMN", "XYZ"},
         {Kind::SkippedLine},
         1,
         "line 2 is skipped: its symbol with its quiet zones is 79.50 mm wide at a 0.250 mm module, more "
         "than the 70.00 mm label (a module of at most 0.220 mm fits it)"},
        // 0.325 mm: 14 characters need (207 + 20) x 0.325 = 73.8 mm; short lines fit.
        {"Code 39 at 0.325 mm: only the long line is too wide for 70 mm",
         SymbologyKind::Code39,
         {"--line-thickness", "0.325"},
         {"SKU-7", "ABCDEFGHIJKLMN", "1"},
         {Kind::SkippedLine},
         1,
         "line 2 is skipped: its symbol with its quiet zones is 73.77 mm wide"},
        // Rows from 30 mm: the text's bottom at about 30 + 11 + 3.9, past 37.5; every label (the last row's
        // also past the page).
        {"a top that pushes the text off",
         SymbologyKind::Gtin13,
         {"--top", "30"},
         {},
         {Kind::PastPageEdge, Kind::OutsideLabel},
         24,
         "label 1 (page 1, row 1, column 1) leaves its label: its text reaches"},
        {"a fourth column the sheet lacks",
         SymbologyKind::Gtin13,
         {"--labels-per-row", "4"},
         {},
         {Kind::RightQuietZone, Kind::PastPageEdge, Kind::OutsideLabel},
         6,
         "label 4 (page 1, row 1, column 4) has no label under it: the a4-3x8-70x37 sheet has 3 columns and "
         "8 "
         "rows"},
        // The offset moves the marks to where the printer puts them, so the labels move along.
        {"an offset", SymbologyKind::Gtin13, {"--offset-x", "5", "--offset-y", "-0.5"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args{"labelsheet", "--symbology", symbologyName(c.kind), "--data", "d", "--check"};
        const ParsedCommandLine parsed = parseBatchCommandLine(args + sheet + c.options);
        ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.text.toStdString();
        const BatchPlan plan = makeBatchPlan(parsed.options, std::nullopt);
        ListLines lines(c.lines.isEmpty() ? fullPage(c.kind) : c.lines);
        const std::vector<LayoutDefect> defects = checkLayout(plan, QSizeF(210, 297), lines);
        std::vector<Kind> kinds;
        QString all;
        for (const LayoutDefect& d : defects) {
            kinds.push_back(d.kind);
            all += QStringLiteral("\n  %1 x %2").arg(d.count).arg(d.message);
        }
        EXPECT_EQ(kinds, c.expected) << all.toStdString();
        // The figures given are those of the sheet's own defect: the symbol too large, else the label left.
        for (const LayoutDefect& d : defects)
            if (d.kind == Kind::SymbolTooLarge || d.kind == Kind::SkippedLine ||
                (d.kind == Kind::OutsideLabel && kinds[0] != Kind::SymbolTooLarge)) {
                EXPECT_EQ(d.count, c.firstCount) << all.toStdString();
                EXPECT_TRUE(d.message.contains(QString::fromUtf8(c.message))) << all.toStdString();
            }
    }
}
