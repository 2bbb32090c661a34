// Where the sheets come from: the built-in catalogue, the user's own file and the label databases of other
// programs, loaded into one catalogue.
#pragma once

#include "frame/sheets/sheet_catalogue.h"

#include <QString>
#include <QStringList>

struct LoadedCatalogue {
    SheetCatalogue catalogue;
    QStringList problems;
    // How many sheets each origin gave (after merging), and what the databases held that is not here.
    int count[4] = {};
    int merged = 0, notRectangular = 0, rolls = 0, unsound = 0;
    // "67 built-in, 0 user, 1400 libreoffice, 300 glabels sheets; left out: ..."
    QString summary() const;
};
// The built-in catalogue (compiled into the program), then the user's <configuration home>/labelsheets/
// sheets.txt when there is one, then the databases (sheet_databases.h).
LoadedCatalogue loadSheetCatalogue();
// Where loadSheetCatalogue looks for our own files, in that order.
QStringList sheetCataloguePaths();
