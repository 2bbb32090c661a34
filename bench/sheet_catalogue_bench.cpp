// The sheet catalogue as a run builds it: a user's file of tens of thousands of sheets read and added after
// the built-in ones (the user's file is at most 4 MiB: about 55,000 lines), and the installed label
// databases read and merged when this machine has them. Time per whole catalogue.
#include "frame/sheets/sheet_catalogue.h"
#include "frame/sheets/sheet_databases.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

QByteArray builtIn() {
    QFile f(QStringLiteral(LABELS_SOURCE_DIR "/frame/sheets/sheets.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// N distinct sheets in the form the user's file holds, each with a code of its own (or all with one);
// every tenth reuses a built-in name.
QByteArray usersFile(int n, bool oneCode) {
    QByteArray out;
    for (int k = 0; k < n; ++k) {
        const QByteArray name =
            k % 10 ? "a4-3x8-70x37-u" + QByteArray::number(k) : QByteArray("a4-3x8-70x37");
        const QByteArray code = oneCode ? QByteArray("U1") : "U" + QByteArray::number(k);
        out += name + "\t" + code + "\ta4\t3x8\t70x37\t0x0.5\t70x37\tmine\n";
    }
    return out;
}

void BM_UsersCatalogue(benchmark::State& state) {
    const QByteArray ours = builtIn(), users = usersFile(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        SheetCatalogue catalogue;
        catalogue.add(parseSheetCatalogue(ours, "sheets.txt").entries);
        catalogue.add(parseSheetCatalogue(users, "user", SheetOrigin::User).entries);
        benchmark::DoNotOptimize(catalogue.find("U1"));
    }
    state.counters["user bytes"] = double(users.size());
}
BENCHMARK(BM_UsersCatalogue)
    ->Args({5500, 0})
    ->Args({55000, 0})
    ->Args({93000, 0})
    ->Args({55000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_InstalledDatabases(benchmark::State& state) {
    const QStringList paths{"/usr/lib/libreoffice/share/labels/labels.xml",
                            "/usr/share/libglabels-3.0/templates"};
    if (!QFile::exists(paths[0]) || !QDir(paths[1]).exists()) {
        state.SkipWithError("LibreOffice's or glabels' label database is not installed");
        return;
    }
    const QByteArray ours = builtIn();
    size_t sheets = 0;
    for (auto _ : state) {
        SheetCatalogue catalogue;
        catalogue.add(parseSheetCatalogue(ours, "sheets.txt").entries);
        catalogue.addDatabase(readSheetDatabases(paths).entries);
        sheets = catalogue.entries().size();
    }
    state.counters["sheets"] = double(sheets);
}
BENCHMARK(BM_InstalledDatabases)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
