// The sheet catalogue: label sheets by name or maker's product code, read from the built-in file and the
// user's own, and the one-line form --list-sheets prints and the files hold.
#pragma once

#include <QByteArray>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One sheet of equal labels in a grid, lengths in mm from the paper's top-left corner.
struct LabelSheet {
    QString name; // "a4-3x8-70x37"
    QString page; // "a4", "letter", "a5"
    QSizeF pageMm;
    int columns = 0, rows = 0;
    double labelWidthMm = 0, labelHeightMm = 0;
    double leftMm = 0, topMm = 0; // the first label's left and top edge
    double hpitchMm = 0, vpitchMm = 0;
};

struct SheetEntry {
    LabelSheet sheet;
    QStringList aliases; // makers' product codes
    QString source;      // where the figures come from
};

// "a4" -> 210 x 297 mm; nothing for a page the catalogue does not know.
std::optional<QSizeF> cataloguePageMm(const QString& page);
// The page size to print on for a catalogue page name.
QPageSize cataloguePageSize(const LabelSheet& sheet);
// "a4-3x8-70x37": the page, the grid and the label rounded to 0.1 mm.
QString genericSheetName(const LabelSheet& sheet);
// Why the sheet cannot be printed on (no label, labels on top of each other, a label past the paper), or
// nothing when it is sound.
std::optional<QString> sheetProblem(const LabelSheet& sheet);

// The fields --list-sheets prints, tab-separated: name, aliases (or "-"), page, CxR, WxH, LEFTxTOP,
// HPITCHxVPITCH, then the source.
QString formatSheetEntry(const SheetEntry& entry);

struct CatalogueFile {
    std::vector<SheetEntry> entries;
    QStringList problems; // "FILE line N: why", one per line left out
};
// Lines in the form formatSheetEntry writes; "#" starts a comment line, blank lines are ignored.
CatalogueFile parseSheetCatalogue(const QByteArray& content, const QString& fileName);

class SheetCatalogue {
public:
    // Later entries take the place of earlier ones of the same name (the user's file after the built-in).
    void add(const std::vector<SheetEntry>& entries);
    const std::vector<SheetEntry>& entries() const { return entries_; }
    // By name or alias, case-insensitive.
    const SheetEntry* find(const QString& nameOrAlias) const;
    // Entries whose fields hold `text` (case-insensitive); all of them for an empty text.
    std::vector<const SheetEntry*> matching(const QString& text) const;

private:
    std::vector<SheetEntry> entries_;
};

struct LoadedCatalogue {
    SheetCatalogue catalogue;
    QStringList problems;
};
// The built-in catalogue (compiled into the program), then the user's <configuration home>/labelsheets/
// sheets.txt when there is one.
LoadedCatalogue loadSheetCatalogue();
// Where loadSheetCatalogue looks, in that order.
QStringList sheetCataloguePaths();
