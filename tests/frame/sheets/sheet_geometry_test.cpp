// Where each symbol lands on a sheet, against the installed catalogue's own figures: GTIN-13 and Code 39
// boxes built from the standards (95 modules with 11 and 7 modules of quiet zone; 16 blocks of 13 modules
// with 10 on each side), every label of every sheet checked.
#include "frame/sheets/sheet_geometry.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// GTIN-13 as quarnel draws it: 95 modules of 0.325 mm; the leading digit stands 33 mm left of the bars' end;
// the digits' tops 1 mm above the 12 mm guards' end, 10-point type at most 11.5 points (4.06 mm) high.
SymbolBox gtin13Box() {
    SymbolBox b;
    b.moduleMm = 0.325;
    b.advanceMm = b.barsRightMm = 95 * 0.325;
    b.quietLeftMm = 11 * 0.325;
    b.quietRightMm = 7 * 0.325;
    b.marksMm = QRectF(QPointF(95 * 0.325 - 33, 0), QPointF(95 * 0.325, 12 - 1 + 4.06));
    return b;
}

// Code 39 of 14 characters: 208 modules advance, the last one the gap after the stop character; text 1 mm
// under the 10 mm bars.
SymbolBox code39Box(double module) {
    SymbolBox b;
    b.moduleMm = module;
    b.advanceMm = 208 * module;
    b.barsRightMm = 207 * module;
    b.quietLeftMm = b.quietRightMm = 10 * module;
    b.marksMm = QRectF(0, 0, 207 * module, 10 + 1 + 4.06);
    return b;
}

std::vector<SheetEntry> installedSheets() {
    QFile f(QStringLiteral(LABELS_SOURCE_DIR "/frame/sheets/sheets.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const CatalogueFile parsed = parseSheetCatalogue(f.readAll(), f.fileName());
    EXPECT_EQ(parsed.problems, QStringList());
    return parsed.entries;
}

bool inside(const QRectF& inner, const QRectF& outer) {
    constexpr double kSlack = 1e-4;
    return inner.left() >= outer.left() - kSlack && inner.right() <= outer.right() + kSlack &&
           inner.top() >= outer.top() - kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

} // namespace

TEST(SheetGeometry, CentredGridOfTheCommonSheets) {
    // a4-3x8-70x37: labels from (0, 0.5), 70 x 37. GTIN-13's 30.875 mm bars: (70 - 30.875) / 2 = 19.5625 mm
    // in, the gap to the next label's bars 70 - 30.875 = 39.125; marks 15.06 mm high: (37 - 15.06) / 2 + 0.5.
    LabelSheet s{"a4-3x8-70x37", "a4", QSizeF(210, 297), 3, 8, 70, 37, 0, 0.5, 70, 37};
    SheetGrid g = centredGrid(s, gtin13Box());
    EXPECT_EQ(g.labelsPerRow, 3);
    EXPECT_EQ(g.rows, 8);
    EXPECT_NEAR(g.leftMm, 19.5625, 1e-5);
    EXPECT_NEAR(g.hgapMm, 39.125, 1e-5);
    EXPECT_NEAR(g.topMm, 11.47, 1e-5);
    EXPECT_NEAR(g.vpitchMm, 37, 1e-5);
    // Code 39 at 0.25 mm: the 52 mm block centred, 9 mm each side.
    g = centredGrid(s, code39Box(0.25));
    EXPECT_NEAR(g.leftMm, 9, 1e-5);
    EXPECT_NEAR(g.hgapMm, 18, 1e-5);
}

TEST(SheetGeometry, WidestModuleThatFits) {
    const LabelSheet s70{"", "a4", QSizeF(210, 297), 3, 8, 70, 37, 0, 0.5, 70, 37};
    const LabelSheet s38{"", "a4", QSizeF(210, 297), 5, 13, 38, 21.2, 10, 10.7, 38, 21.2};
    // Centred, each side of the block must hold the larger need: Code 39 10 modules before the bars (9 past
    // the block's end), so 208 + 2 x 10 = 228 modules; GTIN-13 11 before, 7 after: 95 + 22 = 117.
    EXPECT_NEAR(widestFittingModuleMm(s70, code39Box(0.325)), 70.0 / 228, 1e-9);
    EXPECT_NEAR(widestFittingModuleMm(s38, gtin13Box()), 38.0 / 117, 1e-9);
    EXPECT_FALSE(symbolFitProblem(s70, code39Box(0.25)));
    const auto tooWide = symbolFitProblem(s70, code39Box(0.325));
    ASSERT_TRUE(tooWide);
    EXPECT_TRUE(tooWide->contains("a module of at most 0.307 mm fits")) << tooWide->toStdString();
    // 38 mm is 0.025 mm short of 117 x 0.325.
    const auto gtin = symbolFitProblem(s38, gtin13Box());
    ASSERT_TRUE(gtin);
    EXPECT_TRUE(gtin->contains("a module of at most 0.324 mm fits")) << gtin->toStdString();
    const LabelSheet low{"", "letter", QSizeF(215.9, 279.4), 4, 20, 44.45, 12.7, 7.62, 12.7, 52.07, 12.7};
    const auto high = symbolFitProblem(low, gtin13Box());
    ASSERT_TRUE(high);
    EXPECT_TRUE(high->contains("high, more than the 12.700 mm label")) << high->toStdString();
}

TEST(SheetGeometry, EverySymbolInsideItsLabelOnEveryCatalogueSheet) {
    const std::vector<SheetEntry> sheets = installedSheets();
    ASSERT_GE(sheets.size(), 40u);
    struct Symbol {
        const char* name;
        SymbolBox box;
        double modulesAcross; // centred, the label must be this many modules wide
    } symbols[] = {{"GTIN-13", gtin13Box(), 117}, {"Code 39 at 0.25 mm", code39Box(0.25), 228}};
    int printable = 0;
    for (const SheetEntry& e : sheets) {
        const LabelSheet& s = e.sheet;
        for (const Symbol& sym : symbols) {
            SCOPED_TRACE(QStringLiteral("%1 on %2").arg(sym.name, s.name).toStdString());
            const bool fits = s.labelWidthMm >= sym.modulesAcross * sym.box.moduleMm - 1e-9 &&
                              s.labelHeightMm >= sym.box.marksMm.height();
            EXPECT_EQ(!symbolFitProblem(s, sym.box), fits);
            if (!fits)
                continue;
            ++printable;
            const SheetGrid grid = centredGrid(s, sym.box);
            for (int row = 1; row <= s.rows; ++row)
                for (int column = 1; column <= s.columns; ++column) {
                    const PlacedSymbol p = placeSymbol(s, grid, sym.box, row, column);
                    // The label from the catalogue's figures alone.
                    const QRectF label(s.leftMm + (column - 1) * s.hpitchMm, s.topMm + (row - 1) * s.vpitchMm,
                                       s.labelWidthMm, s.labelHeightMm);
                    ASSERT_EQ(p.label, label);
                    ASSERT_TRUE(inside(p.bars, label)) << row << "," << column;
                    ASSERT_TRUE(inside(p.marks, label)) << row << "," << column;
                    const double barsCentre = double(grid.leftMm) +
                                              (column - 1) * (sym.box.advanceMm + double(grid.hgapMm)) +
                                              sym.box.advanceMm / 2;
                    ASSERT_NEAR(barsCentre, label.center().x(), 0.2) << row << "," << column;
                    ASSERT_NEAR(p.marks.center().y(), label.center().y(), 0.2) << row << "," << column;
                }
        }
    }
    EXPECT_GE(printable, 60);
}

TEST(SheetGeometry, LabelRectangles) {
    const LabelSheet s{"", "a4", QSizeF(210, 297), 5, 13, 38.1, 21.2, 4.75, 10.7, 40.64, 21.2};
    EXPECT_EQ(labelRect(s, 1, 1), QRectF(4.75, 10.7, 38.1, 21.2));
    const QRectF last = labelRect(s, 13, 5);
    EXPECT_NEAR(last.left(), 4.75 + 4 * 40.64, 1e-9);
    EXPECT_NEAR(last.top(), 10.7 + 12 * 21.2, 1e-9);
    EXPECT_TRUE(labelRect(s, 14, 1).isNull());
    EXPECT_TRUE(labelRect(s, 1, 6).isNull());
    EXPECT_TRUE(labelRect(s, 0, 1).isNull());
}

TEST(SheetGeometry, ASheetOnOtherPaperSaysWhereItsLabelsEnd) {
    // Avery L7159 as the maker gives it: 3 x 8 labels of 63.5 x 33.9 mm from 7.25, 12.9 mm, on A4.
    const LabelSheet l7159{"L7159", "a4", QSizeF(210, 297), 3, 8, 63.5, 33.9, 7.25, 12.9, 66, 33.9};
    const LabelSheet wide{"wide", "297x210", QSizeF(297, 210), 4, 2, 70, 100, 0, 5, 75, 100};
    struct Case {
        const char* what;
        const LabelSheet& sheet;
        QSizeF pageMm;
        const char* expected; // nullptr: the same paper
    } cases[] = {
        {"A4 on A4", l7159, QSizeF(210, 297), nullptr},
        {"A4 on A4 as a printer rounds it", l7159, QSizeF(209.9, 297.04), nullptr},
        // 12.9 + 8 x 33.9 = 284.1 mm.
        {"A4 on Letter", l7159, QSizeF(215.9, 279.4),
         "the L7159 sheet is for A4 paper (210 x 297 mm), not Letter paper (215.9 x 279.4 mm): its last row "
         "ends at 284.1 mm on 279.4 mm"},
        {"A4 on a larger page", l7159, QSizeF(250, 350),
         "the L7159 sheet is for A4 paper (210 x 297 mm), not 250 x 350 mm paper"},
        // 3 x 75 + 70 = 295 mm across, on 210 mm.
        {"landscape on portrait", wide, QSizeF(210, 297),
         "the wide sheet is for 297 x 210 mm paper, not A4 paper (210 x 297 mm): its last column ends at "
         "295.0 mm on 210 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto why = sheetPaperMismatch(c.sheet, c.pageMm);
        if (c.expected)
            EXPECT_EQ(why, QString::fromUtf8(c.expected));
        else
            EXPECT_EQ(why, std::nullopt);
    }
}
