// Each label's outline of a sheet, drawn in light grey: a test print on plain paper to lay on the sheet.
#pragma once

#include "frame/printing/printer.h"
#include "frame/sheets/sheet_catalogue.h"

#include <QPointF>

// 0.2 mm lines inside each label's edge, the sheet moved by `offsetMm`.
void drawLabelOutlines(const LabelSheet& sheet, QPointF offsetMm, Printer& printer);
