// A symbol's box measured from what its composition draws, and the window programs' settings line for a grid.
#pragma once

#include "frame/printing/printer.h"
#include "frame/settings/settings.h"
#include "frame/sheets/sheet_geometry.h"

#include <QByteArray>
#include <functional>

// What a symbology asks of the light space around its bars, and the module it is measured in.
struct QuietZone {
    double moduleMm;
    int leftModules, rightModules;
};

// One label drawn by `compose` at (0, 0), its marks measured as the layout inspection measures them: the
// bars' extent, and all marks with the texts' ink as the front end lays them out. `compose` returns where it
// left the cursor.
SymbolBox measureSymbolBox(const std::function<double(Printer&)>& compose, QuietZone zone);

// The window programs' settings line for `record` (lintra's eight values with LineThickness, quarnel's
// seven), the data file's path made absolute.
QByteArray settingsForWindows(Module1::SettingsRecord record, bool hasLineThickness);
