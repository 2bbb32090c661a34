// The sheet catalogue: label sheets by name or maker's product code, read from the built-in file, the
// user's own and the label databases of other programs, and the one-line form --list-sheets prints and the
// files hold.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One sheet of equal labels in a grid, lengths in mm from the paper's top-left corner.
struct LabelSheet {
    QString name; // "a4-3x8-70x37"
    QString page; // "a4", "letter", "a5", or "WxH" in mm
    QSizeF pageMm;
    int columns = 0, rows = 0;
    double labelWidthMm = 0, labelHeightMm = 0;
    double leftMm = 0, topMm = 0; // the first label's left and top edge
    double hpitchMm = 0, vpitchMm = 0;
};

// Where a sheet comes from, in the order the catalogue takes them: an earlier one wins a name or a code.
enum class SheetOrigin { BuiltIn, User, LibreOffice, Glabels };
// "built-in", "user", "libreoffice", "glabels": the ninth field of --list-sheets.
QString sheetOriginName(SheetOrigin origin);

struct SheetEntry {
    LabelSheet sheet;
    QStringList aliases; // makers' product codes
    QString description; // maker, product, where the figures come from
    QString maker;       // a database's maker ("Herma A4"); empty in our own files, whose description says it
    SheetOrigin origin = SheetOrigin::BuiltIn;
};

// "a4" -> 210 x 297 mm, "297x210" -> 297 x 210 mm; nothing for a page the catalogue does not know.
std::optional<QSizeF> cataloguePageMm(const QString& page);
// The page's name: "a4", "letter" or "a5" for those sizes (within 0.5 mm), else "WxH".
QString cataloguePageName(QSizeF pageMm);
// The page size to print on for a catalogue page name.
QPageSize cataloguePageSize(const LabelSheet& sheet);
// "a4-3x8-70x37": the page, the grid and the label rounded to 0.1 mm.
QString genericSheetName(const LabelSheet& sheet);
// Why the sheet cannot be printed on (no label, labels on top of each other, a label past the paper), or
// nothing when it is sound.
std::optional<QString> sheetProblem(const LabelSheet& sheet);

// The fields --list-sheets prints, tab-separated: name, aliases (or "-"), page, CxR, WxH, LEFTxTOP,
// HPITCHxVPITCH, the description (or "-"), then where the sheet comes from.
QString formatSheetEntry(const SheetEntry& entry);
// Whether two sheets are the same within 0.25 mm: the page, the grid, and every corner of the first and the
// last label.
bool sameSheetGeometry(const LabelSheet& a, const LabelSheet& b);

struct CatalogueFile {
    std::vector<SheetEntry> entries;
    QStringList problems; // "FILE line N: why", one per line left out
};
// Lines in the form formatSheetEntry writes (a last field naming the origin is ignored); "#" starts a
// comment line, blank lines are ignored. The entries get `origin`.
CatalogueFile parseSheetCatalogue(const QByteArray& content, const QString& fileName,
                                  SheetOrigin origin = SheetOrigin::BuiltIn);

class SheetCatalogue {
public:
    // Later entries take the place of earlier ones of the same name (the user's file after the built-in).
    void add(const std::vector<SheetEntry>& entries);
    // A database's sheets after ours: one that has the geometry and a code of a sheet already here is
    // merged into that one (its other codes join the aliases); the others are added, a taken name getting
    // the sheet's first code (then a number) appended. Returns how many were merged.
    int addDatabase(std::vector<SheetEntry> entries);
    const std::vector<SheetEntry>& entries() const { return entries_; }
    // By name, then by alias (the latest entry of our files first, then the databases'), case-insensitive;
    // a pack's suffix ("L7160-100") is tried without when nothing has it.
    const SheetEntry* find(const QString& nameOrAlias) const;
    // The entries a query finds (sheet_search.h); all of them for an empty query.
    std::vector<const SheetEntry*> matching(const QString& query) const;

private:
    QString freeName(const SheetEntry& entry) const;
    void indexAliases(size_t index);

    std::vector<SheetEntry> entries_;
    QHash<QString, size_t> byName_;               // lower-case name
    QHash<QString, std::vector<size_t>> byAlias_; // upper-case code
};
