// Where each label's symbol lands on a sheet: the grid that centres a symbol in every label, the labels'
// rectangles, and whether the symbol fits its label at all. Pure functions of the figures.
#pragma once

#include "frame/sheets/sheet_catalogue.h"

#include <QRectF>
#include <cstdint>
#include <optional>

// A symbol as one label composition draws it, mm from the point it is drawn at (the cursor).
struct SymbolBox {
    double moduleMm = 0;
    double advanceMm = 0; // how far each label moves the cursor: the block that is centred
    double barsLeftMm = 0, barsRightMm = 0;
    double quietLeftMm = 0, quietRightMm = 0;
    QRectF marksMm; // bars and text
};

// The settings grid that puts each symbol's block in the middle of its label, across and down.
struct SheetGrid {
    int16_t labelsPerRow = 0, rows = 0;
    float topMm = 0, leftMm = 0, hgapMm = 0, vpitchMm = 0;
};
SheetGrid centredGrid(const LabelSheet& sheet, const SymbolBox& symbol);

// Label (row, column), both from 1, on the paper; an empty rectangle past the sheet's grid.
QRectF labelRect(const LabelSheet& sheet, int row, int column);
// Where the symbol's parts land in label (row, column) with `grid` (before any offset).
struct PlacedSymbol {
    QRectF bars;  // the bars with their quiet zones
    QRectF marks; // bars and text
    QRectF label;
};
PlacedSymbol placeSymbol(const LabelSheet& sheet, const SheetGrid& grid, const SymbolBox& symbol, int row,
                         int column);

// Why the symbol, centred, cannot stand in its label with its quiet zones and text, naming the widest module
// that fits when a narrower one would; nothing when it fits.
std::optional<QString> symbolFitProblem(const LabelSheet& sheet, const SymbolBox& symbol);
// The widest module at which the symbol's bars and quiet zones, centred, fit the label's width.
double widestFittingModuleMm(const LabelSheet& sheet, const SymbolBox& symbol);

// Why the sheet cannot be printed on paper of `pageMm`: it is made for another page, and where its labels
// then end ("the a4-3x8-70x37 sheet is for A4 paper (210 x 297 mm), not Letter paper (215.9 x 279.4 mm):
// its last row ends at 284.0 mm on 279.4 mm"); nothing when the pages agree within 0.5 mm.
std::optional<QString> sheetPaperMismatch(const LabelSheet& sheet, QSizeF pageMm);
