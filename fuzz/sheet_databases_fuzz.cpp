// Fuzzes the readers of other programs' label databases: whatever a file holds, each sheet read is sound
// (labels on the paper, none on another), lists as one line of nine fields, and merges into the catalogue
// under a name no other sheet has. The input is read as one file and, split at its first NUL, as two (so
// glabels' equivalents across files are reached).
#include "frame/sheets/sheet_databases.h"
#include "fuzz_support.h"

#include <QSet>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    std::vector<DatabaseFile> files{{"a.xml", nul < 0 ? input : input.left(nul)}};
    if (nul >= 0)
        files.push_back({"b.template", input.mid(nul + 1)});
    const SheetDatabases d = parseSheetDatabases(files);
    fuzzRequire("sheet databases", d.problems.size() <= qsizetype(files.size()),
                "more than a problem a file");
    for (const SheetEntry& e : d.entries) {
        fuzzRequire("sheet databases", !sheetProblem(e.sheet), "an unsound sheet", formatSheetEntry(e));
        const QString line = formatSheetEntry(e);
        fuzzRequire("sheet databases", line.split(u'\t').size() == 9 && !line.contains(u'\n'),
                    "a listed line that is not nine fields", line);
    }
    SheetCatalogue catalogue;
    catalogue.addDatabase(d.entries);
    QSet<QString> names;
    for (const SheetEntry& e : catalogue.entries()) {
        fuzzRequire("sheet databases", !names.contains(e.sheet.name), "a name given twice", e.sheet.name);
        names.insert(e.sheet.name);
    }
    return 0;
}
