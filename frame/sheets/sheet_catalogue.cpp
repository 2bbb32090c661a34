// The sheet catalogue: label sheets by name or maker's product code, read from the installed file and the
// user's own, and the one-line form --list-sheets prints and the files hold.
#include "frame/sheets/sheet_catalogue.h"

#include "frame/core/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cmath>

namespace {

constexpr qint64 kMaxCatalogueBytes = 4 << 20;
// Figures are given to 0.01 mm; a label may meet the paper's edge or its neighbour within this.
constexpr double kSlackMm = 0.005;

QString number(double v) {
    return QString::number(v, 'g', 10);
}

QString pair(double a, double b) {
    return number(a) + QLatin1Char('x') + number(b);
}

std::optional<std::pair<double, double>> parsePair(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okA = false, okB = false;
    const double a = parts[0].toDouble(&okA), b = parts[1].toDouble(&okB);
    if (!okA || !okB || !std::isfinite(a) || !std::isfinite(b) || a < 0 || b < 0)
        return std::nullopt;
    return std::pair(a, b);
}

std::optional<std::pair<int, int>> parseCounts(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okA = false, okB = false;
    const int a = parts[0].toInt(&okA), b = parts[1].toInt(&okB);
    if (!okA || !okB)
        return std::nullopt;
    return std::pair(a, b);
}

double tenths(double v) {
    return std::round(v * 10) / 10;
}

} // namespace

std::optional<QSizeF> cataloguePageMm(const QString& page) {
    const QString key = page.toLower();
    if (key == QLatin1String("a4"))
        return QSizeF(210, 297);
    if (key == QLatin1String("a5"))
        return QSizeF(148, 210);
    if (key == QLatin1String("letter"))
        return QSizeF(215.9, 279.4);
    return std::nullopt;
}

QPageSize cataloguePageSize(const LabelSheet& sheet) {
    const QString key = sheet.page.toLower();
    if (key == QLatin1String("a4"))
        return QPageSize(QPageSize::A4);
    if (key == QLatin1String("a5"))
        return QPageSize(QPageSize::A5);
    if (key == QLatin1String("letter"))
        return QPageSize(QPageSize::Letter);
    return QPageSize(sheet.pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

QString genericSheetName(const LabelSheet& s) {
    return QStringLiteral("%1-%2x%3-%4")
        .arg(s.page.toLower())
        .arg(s.columns)
        .arg(s.rows)
        .arg(pair(tenths(s.labelWidthMm), tenths(s.labelHeightMm)));
}

std::optional<QString> sheetProblem(const LabelSheet& s) {
    if (s.columns < 1 || s.rows < 1 || s.columns > 1000 || s.rows > 1000)
        return QStringLiteral("a sheet has from 1 to 1000 columns and rows, not %1x%2")
            .arg(s.columns)
            .arg(s.rows);
    if (!(s.labelWidthMm > 0) || !(s.labelHeightMm > 0))
        return QStringLiteral("a label of %1 mm has no area").arg(pair(s.labelWidthMm, s.labelHeightMm));
    if (s.columns > 1 && s.hpitchMm < s.labelWidthMm - kSlackMm)
        return QStringLiteral(
                   "the horizontal pitch %1 mm is less than the label's width %2 mm: labels on top "
                   "of each other")
            .arg(number(s.hpitchMm), number(s.labelWidthMm));
    if (s.rows > 1 && s.vpitchMm < s.labelHeightMm - kSlackMm)
        return QStringLiteral("the vertical pitch %1 mm is less than the label's height %2 mm: labels on top "
                              "of each other")
            .arg(number(s.vpitchMm), number(s.labelHeightMm));
    const double right = s.leftMm + (s.columns - 1) * s.hpitchMm + s.labelWidthMm;
    const double bottom = s.topMm + (s.rows - 1) * s.vpitchMm + s.labelHeightMm;
    if (right > s.pageMm.width() + kSlackMm || bottom > s.pageMm.height() + kSlackMm)
        return QStringLiteral("the labels reach %1 mm, past the %2 mm page")
            .arg(pair(right, bottom), pair(s.pageMm.width(), s.pageMm.height()));
    return std::nullopt;
}

QString formatSheetEntry(const SheetEntry& e) {
    const LabelSheet& s = e.sheet;
    QStringList fields{s.name,
                       e.aliases.isEmpty() ? QStringLiteral("-") : e.aliases.join(QLatin1Char(',')),
                       s.page,
                       QStringLiteral("%1x%2").arg(s.columns).arg(s.rows),
                       pair(s.labelWidthMm, s.labelHeightMm),
                       pair(s.leftMm, s.topMm),
                       pair(s.hpitchMm, s.vpitchMm)};
    if (!e.source.isEmpty())
        fields << e.source;
    return fields.join(QLatin1Char('\t'));
}

CatalogueFile parseSheetCatalogue(const QByteArray& content, const QString& fileName) {
    CatalogueFile file;
    const QList<QByteArray> lines = content.split('\n');
    static const QRegularExpression kNameForm(QStringLiteral("^[a-z0-9][a-z0-9.+-]*$"));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = QString::fromUtf8(lines[n]);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        auto problem = [&](const QString& why) {
            file.problems << QStringLiteral("%1 line %2: %3").arg(fileName).arg(n + 1).arg(why);
        };
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 7) {
            problem(
                QStringLiteral("%1 tab-separated fields, at least 7 wanted (name, aliases, page, CxR, WxH, "
                               "LEFTxTOP, HPITCHxVPITCH)")
                    .arg(f.size()));
            continue;
        }
        SheetEntry e;
        LabelSheet& s = e.sheet;
        s.name = f[0].trimmed().toLower();
        if (f[1].trimmed() != QLatin1String("-"))
            for (const QString& alias : f[1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                e.aliases << alias.trimmed();
        s.page = f[2].trimmed().toLower();
        const auto page = cataloguePageMm(s.page);
        const auto counts = parseCounts(f[3].trimmed());
        const auto size = parsePair(f[4].trimmed()), first = parsePair(f[5].trimmed()),
                   pitch = parsePair(f[6].trimmed());
        if (!page) {
            problem(QStringLiteral("unknown page '%1' (a4, a5 or letter)").arg(f[2]));
            continue;
        }
        if (!counts || !size || !first || !pitch) {
            problem(QStringLiteral("CxR, WxH, LEFTxTOP and HPITCHxVPITCH are two numbers joined by 'x'"));
            continue;
        }
        s.pageMm = *page;
        std::tie(s.columns, s.rows) = *counts;
        std::tie(s.labelWidthMm, s.labelHeightMm) = *size;
        std::tie(s.leftMm, s.topMm) = *first;
        std::tie(s.hpitchMm, s.vpitchMm) = *pitch;
        e.source = f.mid(7).join(QLatin1Char(' ')).trimmed();
        if (const auto why = sheetProblem(s)) {
            problem(*why);
            continue;
        }
        // The name says what the sheet is, so a typing error in the figures shows in it.
        const QString generic = genericSheetName(s);
        if (!kNameForm.match(s.name).hasMatch() ||
            !(s.name == generic || s.name.startsWith(generic + QLatin1Char('-')))) {
            problem(QStringLiteral("the name '%1' does not begin with the sheet's generic name %2")
                        .arg(f[0].trimmed(), generic));
            continue;
        }
        file.entries.push_back(std::move(e));
    }
    return file;
}

void SheetCatalogue::add(const std::vector<SheetEntry>& entries) {
    for (const SheetEntry& e : entries) {
        auto same = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const SheetEntry& old) { return old.sheet.name == e.sheet.name; });
        if (same != entries_.end())
            *same = e;
        else
            entries_.push_back(e);
    }
}

const SheetEntry* SheetCatalogue::find(const QString& nameOrAlias) const {
    const QString wanted = nameOrAlias.trimmed();
    for (const SheetEntry& e : entries_)
        if (e.sheet.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &e;
    // A user's entry comes last and may reuse a maker's code: the latest one counts.
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
        if (e->aliases.contains(wanted, Qt::CaseInsensitive))
            return &*e;
    return nullptr;
}

std::vector<const SheetEntry*> SheetCatalogue::matching(const QString& text) const {
    std::vector<const SheetEntry*> found;
    for (const SheetEntry& e : entries_)
        if (text.isEmpty() || formatSheetEntry(e).contains(text, Qt::CaseInsensitive))
            found.push_back(&e);
    return found;
}

namespace {

const QString kBuiltInCatalogue = QStringLiteral(":/labelsheets/sheets.txt");

void add(LoadedCatalogue& loaded, const QByteArray& content, const QString& path) {
    CatalogueFile parsed = parseSheetCatalogue(content, path);
    loaded.problems << parsed.problems;
    loaded.catalogue.add(parsed.entries);
}

} // namespace

QStringList sheetCataloguePaths() {
    // The built-in catalogue is compiled in, so a program copied elsewhere still knows its sheets.
    QStringList paths{kBuiltInCatalogue};
    // The XDG layout: a relative $XDG_CONFIG_HOME is ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.startsWith(QLatin1Char('/'))) {
        const QString home = QDir::homePath();
        config = home.startsWith(QLatin1Char('/')) ? home + QStringLiteral("/.config") : QString();
    }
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
                add(loaded, file.readAll(), path);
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
        add(loaded, content, path);
    }
    return loaded;
}
