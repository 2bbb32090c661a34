// Loading the catalogue from its sources, in the order a name is looked up.
#include "frame/sheets/sheet_sources.h"

#include "frame/core/regular_file.h"
#include "frame/core/user_folders.h"
#include "frame/sheets/sheet_databases.h"

#include <QFile>
#include <cerrno>

namespace {

constexpr qint64 kMaxCatalogueBytes = 4 << 20;

} // namespace

QString LoadedCatalogue::summary() const {
    QStringList counts;
    for (int k = 0; k < 4; ++k)
        counts << QStringLiteral("%1 %2").arg(count[k]).arg(sheetOriginName(SheetOrigin(k)));
    QString text = QStringLiteral("%1 sheets: %2")
                       .arg(catalogue.entries().size())
                       .arg(counts.join(QStringLiteral(", ")));
    QStringList out;
    if (merged)
        out << QStringLiteral("%1 the same as one listed").arg(merged);
    if (notRectangular)
        out << QStringLiteral("%1 round, oval, CD or other shapes").arg(notRectangular);
    if (rolls)
        out << QStringLiteral("%1 continuous rolls").arg(rolls);
    if (unsound)
        out << QStringLiteral("%1 whose labels overlap or leave the paper").arg(unsound);
    if (!out.isEmpty())
        text += QStringLiteral("; from the databases, left out: ") + out.join(QStringLiteral(", "));
    return text;
}

namespace {

const QString kBuiltInCatalogue = QStringLiteral(":/labelsheets/sheets.txt");

void add(LoadedCatalogue& loaded, const QByteArray& content, const QString& path, SheetOrigin origin) {
    CatalogueFile parsed = parseSheetCatalogue(content, path, origin);
    loaded.problems << parsed.problems;
    loaded.catalogue.add(parsed.entries);
}

} // namespace

QStringList sheetCataloguePaths() {
    // The built-in catalogue is compiled in, so a program copied elsewhere still knows its sheets.
    QStringList paths{kBuiltInCatalogue};
    const QString config = userConfigHome();
    if (!config.isEmpty())
        paths << config + QStringLiteral("/labelsheets/sheets.txt");
    return paths;
}

LoadedCatalogue loadSheetCatalogue() {
    LoadedCatalogue loaded;
    const QStringList paths = sheetCataloguePaths();
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const QString& path = paths[k];
        QFile file;
        if (path == kBuiltInCatalogue) {
            file.setFileName(path);
            if (!file.open(QIODevice::ReadOnly))
                loaded.problems << QStringLiteral("the built-in sheet catalogue is missing from this program");
            else
                add(loaded, file.readAll(), path, SheetOrigin::BuiltIn);
            continue;
        }
        const OpenResult opened = openForReading(file, path);
        if (opened.error == ENOENT && k > 0)
            continue; // the user's file is optional
        if (opened.error != 0) {
            loaded.problems
                << QStringLiteral("cannot read sheet catalogue %1: %2").arg(path, opened.reason());
            continue;
        }
        const QByteArray content = file.read(kMaxCatalogueBytes + 1);
        if (content.size() > kMaxCatalogueBytes) {
            loaded.problems << QStringLiteral("sheet catalogue %1 is larger than %2 MiB: not read")
                                   .arg(path)
                                   .arg(kMaxCatalogueBytes >> 20);
            continue;
        }
        add(loaded, content, path, SheetOrigin::User);
    }
    SheetDatabases databases = readSheetDatabases(sheetDatabasePaths());
    loaded.problems << databases.problems;
    loaded.notRectangular = databases.notRectangular;
    loaded.rolls = databases.rolls;
    loaded.unsound = databases.unsound;
    loaded.merged = loaded.catalogue.addDatabase(std::move(databases.entries));
    for (const SheetEntry& e : loaded.catalogue.entries())
        ++loaded.count[int(e.origin)];
    return loaded;
}
