// A symbol's box measured from what its composition draws, and the settings grid that centres it on a sheet.
#pragma once

#include "apps/labelsheet/batch_job.h"
#include "frame/sheets/sheet_geometry.h"

// One label of standard length (GTIN-13's 13 digits, Code 39's 14 characters) composed at (0, 0) with the
// plan's module, bars and fonts, its marks measured as the layout inspection measures them.
SymbolBox measureSymbolBox(const BatchPlan& plan);

// The window programs' settings line for the plan's grid (lintra's eight values for code39, quarnel's
// seven for gtin13), the data file's path made absolute.
QByteArray settingsForWindows(const BatchPlan& plan);
