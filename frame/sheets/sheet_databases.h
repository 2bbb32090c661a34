// The label databases of other programs, read where they are installed: LibreOffice's labels.xml and the
// user's own labels in its profile, glabels' template files (glabels 3, glabels-qt, the user's). Small
// readers of their published formats; only sheets of equal rectangles in one grid are taken.
#pragma once

#include "frame/sheets/sheet_catalogue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct SheetDatabases {
    std::vector<SheetEntry> entries;
    QStringList problems; // one per file that cannot be read or does not parse
    // What is left out: round, oval, CD and drawn shapes and sheets of several grids; continuous rolls;
    // figures that are no sheet (labels on top of each other or past the paper, numbers that are none).
    int notRectangular = 0, rolls = 0, unsound = 0;
    void take(SheetDatabases&& other);
};

// One file's text. The kind is told by its root element: <manufacturers> (LibreOffice's labels.xml),
// <oor:items> (LibreOffice's registrymodifications.xcu: its labels only), <Glabels-templates>; another root
// is no database and gives nothing. A file that does not parse gives one problem and no sheet.
// glabels' equivalents ("part X is part Y") are resolved across all the files of one call.
struct DatabaseFile {
    QString path;
    QByteArray content;
};
SheetDatabases parseSheetDatabases(const std::vector<DatabaseFile>& files);

// Reads the files (a folder: its *.xml and *.template files, sorted) and parses them; a missing one is
// no problem, one that cannot be read is.
SheetDatabases readSheetDatabases(const QStringList& paths);

// Where the databases are: $LABELS_SHEET_DATABASES when set (colon-separated files and folders; empty for
// none), else LibreOffice's labels.xml where Debian installs it and the user's LibreOffice profile, and
// glabels' templates folders in $XDG_DATA_DIRS and the user's ~/.config/libglabels/templates.
QStringList sheetDatabasePaths();
