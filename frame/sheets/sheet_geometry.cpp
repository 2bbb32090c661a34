// Where each label's symbol lands on a sheet: the grid that centres a symbol in every label, the labels'
// rectangles, and whether the symbol fits its label at all. Pure functions of the figures.
#include "frame/sheets/sheet_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Figures are given to 0.01 mm at best: a hundredth of that is no overlap.
constexpr double kSlackMm = 1e-4;

QString mm(double v) {
    return QString::number(v, 'f', 3) + QStringLiteral(" mm");
}

QRectF barsWithQuietZones(const SymbolBox& s) {
    const double left = s.barsLeftMm - s.quietLeftMm, right = s.barsRightMm + s.quietRightMm;
    return QRectF(left, s.marksMm.top(), right - left, s.marksMm.height());
}

} // namespace

SheetGrid centredGrid(const LabelSheet& sheet, const SymbolBox& symbol) {
    SheetGrid grid;
    grid.labelsPerRow = int16_t(sheet.columns);
    grid.rows = int16_t(sheet.rows);
    grid.leftMm = float(sheet.leftMm + (sheet.labelWidthMm - symbol.advanceMm) / 2);
    grid.topMm =
        float(sheet.topMm + (sheet.labelHeightMm - symbol.marksMm.height()) / 2 - symbol.marksMm.top());
    // Each label moves the cursor by its advance, then by the gap: together one pitch.
    grid.hgapMm = float(sheet.hpitchMm - symbol.advanceMm);
    grid.vpitchMm = float(sheet.vpitchMm);
    return grid;
}

QRectF labelRect(const LabelSheet& sheet, int row, int column) {
    if (row < 1 || row > sheet.rows || column < 1 || column > sheet.columns)
        return {};
    return QRectF(sheet.leftMm + (column - 1) * sheet.hpitchMm, sheet.topMm + (row - 1) * sheet.vpitchMm,
                  sheet.labelWidthMm, sheet.labelHeightMm);
}

PlacedSymbol placeSymbol(const LabelSheet& sheet, const SheetGrid& grid, const SymbolBox& symbol, int row,
                         int column) {
    const QPointF at(double(grid.leftMm) + (column - 1) * (symbol.advanceMm + double(grid.hgapMm)),
                     double(grid.topMm) + (row - 1) * double(grid.vpitchMm));
    return {barsWithQuietZones(symbol).translated(at), symbol.marksMm.translated(at),
            labelRect(sheet, row, column)};
}

double widestFittingModuleMm(const LabelSheet& sheet, const SymbolBox& symbol) {
    if (!(symbol.moduleMm > 0))
        return 0;
    // Everything across scales with the module: centred, the block leaves (W - advance) / 2 on each side,
    // which must hold the quiet zone before the bars and the bars and quiet zone past the block's end.
    const double w = sheet.labelWidthMm;
    const double beforeBlock = symbol.quietLeftMm - symbol.barsLeftMm;
    const double pastBlock = symbol.barsRightMm + symbol.quietRightMm - symbol.advanceMm;
    const double perModule = (symbol.advanceMm + 2 * std::max(beforeBlock, pastBlock)) / symbol.moduleMm;
    return perModule > 0 ? w / perModule : 0;
}

std::optional<QString> symbolFitProblem(const LabelSheet& sheet, const SymbolBox& symbol) {
    const SheetGrid grid = centredGrid(sheet, symbol);
    const PlacedSymbol placed = placeSymbol(sheet, grid, symbol, 1, 1);
    const QRectF& label = placed.label;
    if (placed.bars.left() < label.left() - kSlackMm || placed.bars.right() > label.right() + kSlackMm) {
        // Rounded down, so the module named does fit.
        const double widest = std::floor(widestFittingModuleMm(sheet, symbol) * 1000) / 1000;
        return QStringLiteral("the symbol with its quiet zones is %1 wide at a %2 module, more than the %3 "
                              "label: a module of at most %4 fits")
            .arg(mm(placed.bars.width()), mm(symbol.moduleMm), mm(label.width()), mm(widest));
    }
    if (placed.marks.left() < label.left() - kSlackMm || placed.marks.right() > label.right() + kSlackMm)
        return QStringLiteral("the symbol's text reaches %1 past its %2 label's side")
            .arg(mm(std::max(label.left() - placed.marks.left(), placed.marks.right() - label.right())),
                 mm(label.width()));
    if (placed.marks.height() > label.height() + kSlackMm)
        return QStringLiteral("the symbol and its text are %1 high, more than the %2 label")
            .arg(mm(placed.marks.height()), mm(label.height()));
    return std::nullopt;
}

std::optional<QString> sheetPaperMismatch(const LabelSheet& sheet, QSizeF pageMm) {
    constexpr double kSameMm = 0.5; // as the catalogue names pages
    if (std::fabs(sheet.pageMm.width() - pageMm.width()) <= kSameMm &&
        std::fabs(sheet.pageMm.height() - pageMm.height()) <= kSameMm)
        return std::nullopt;
    // "A4 (210 x 297 mm)", or the size alone for a page without a name.
    auto paper = [](QSizeF mm) {
        const QString size = QStringLiteral("%1 x %2 mm")
                                 .arg(QString::number(std::round(mm.width() * 10) / 10, 'g', 6),
                                      QString::number(std::round(mm.height() * 10) / 10, 'g', 6));
        const QString name = cataloguePageName(mm);
        if (name == QLatin1String("a4") || name == QLatin1String("a5"))
            return QStringLiteral("%1 paper (%2)").arg(name.toUpper(), size);
        if (name == QLatin1String("letter"))
            return QStringLiteral("Letter paper (%1)").arg(size);
        return QStringLiteral("%1 paper").arg(size);
    };
    QString message = QStringLiteral("the %1 sheet is for %2, not %3")
                          .arg(sheet.name, paper(sheet.pageMm), paper(pageMm));
    // What the other paper does to it: the labels that leave it.
    const QRectF last = labelRect(sheet, sheet.rows, sheet.columns);
    if (last.bottom() > pageMm.height() + kSlackMm)
        message += QStringLiteral(": its last row ends at %1 mm on %2 mm")
                       .arg(last.bottom(), 0, 'f', 1)
                       .arg(QString::number(pageMm.height(), 'g', 6));
    else if (last.right() > pageMm.width() + kSlackMm)
        message += QStringLiteral(": its last column ends at %1 mm on %2 mm")
                       .arg(last.right(), 0, 'f', 1)
                       .arg(QString::number(pageMm.width(), 'g', 6));
    return message;
}
