// The sheet catalogue: label sheets by name or maker's product code, the one-line form --list-sheets prints
// and the files hold, and the merging of sheets from several sources (loading them: sheet_sources.h).
#include "frame/sheets/sheet_catalogue.h"

#include "frame/core/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

namespace {

// Figures are given to 0.01 mm; a label may meet the paper's edge or its neighbour within this.
constexpr double kSlackMm = 0.005;
// Two sheets within this at every corner of their first and last label are one.
constexpr double kSameSheetMm = 0.25;
constexpr const char* kOriginNames[] = {"built-in", "user", "libreoffice", "glabels"};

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
    // Any other paper by its size, as the databases hold it (A4 turned, A6, B4 ...): from 10 mm to 2 m.
    if (const auto size = parsePair(key);
        size && size->first >= 10 && size->second >= 10 && size->first <= 2000 && size->second <= 2000)
        return QSizeF(size->first, size->second);
    return std::nullopt;
}

QString cataloguePageName(QSizeF pageMm) {
    for (const char* name : {"a4", "letter", "a5"}) {
        const QSizeF known = *cataloguePageMm(QLatin1String(name));
        if (std::abs(known.width() - pageMm.width()) <= 0.5 &&
            std::abs(known.height() - pageMm.height()) <= 0.5)
            return QLatin1String(name);
    }
    return pair(std::round(pageMm.width() * 100) / 100, std::round(pageMm.height() * 100) / 100);
}

QString sheetOriginName(SheetOrigin origin) {
    return QLatin1String(kOriginNames[int(origin)]);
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
    for (double v : {s.labelWidthMm, s.labelHeightMm, s.leftMm, s.topMm, s.hpitchMm, s.vpitchMm})
        if (!std::isfinite(v))
            return QStringLiteral("every length is a number of millimetres");
    if (!(s.pageMm.width() > 0) || !(s.pageMm.height() > 0))
        return QStringLiteral("the page has no area");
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
    // Each figure may be rounded: a far edge that adds n pitches may be n + 1 roundings out.
    if (right > s.pageMm.width() + kSlackMm * (s.columns + 1) ||
        bottom > s.pageMm.height() + kSlackMm * (s.rows + 1))
        return QStringLiteral("the labels reach %1 mm, past the %2 mm page")
            .arg(pair(right, bottom), pair(s.pageMm.width(), s.pageMm.height()));
    if (s.leftMm < -kSlackMm || s.topMm < -kSlackMm)
        return QStringLiteral("the first label begins at %1 mm, before the paper's edge")
            .arg(pair(s.leftMm, s.topMm));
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
                       pair(s.hpitchMm, s.vpitchMm),
                       e.description.isEmpty() ? QStringLiteral("-") : e.description,
                       sheetOriginName(e.origin)};
    return fields.join(QLatin1Char('\t'));
}

bool sameSheetGeometry(const LabelSheet& a, const LabelSheet& b) {
    if (a.columns != b.columns || a.rows != b.rows || std::abs(a.pageMm.width() - b.pageMm.width()) > 0.5 ||
        std::abs(a.pageMm.height() - b.pageMm.height()) > 0.5)
        return false;
    // The first and the last label's left, right, top and bottom edges.
    auto edges = [](const LabelSheet& s) {
        const double lastX = s.leftMm + (s.columns - 1) * s.hpitchMm;
        const double lastY = s.topMm + (s.rows - 1) * s.vpitchMm;
        return std::array{s.leftMm, s.leftMm + s.labelWidthMm, lastX, lastX + s.labelWidthMm,
                          s.topMm,  s.topMm + s.labelHeightMm, lastY, lastY + s.labelHeightMm};
    };
    const auto ea = edges(a), eb = edges(b);
    for (size_t k = 0; k < ea.size(); ++k)
        if (!(std::abs(ea[k] - eb[k]) <= kSameSheetMm))
            return false;
    return true;
}

CatalogueFile parseSheetCatalogue(const QByteArray& content, const QString& fileName, SheetOrigin origin) {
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
        e.origin = origin;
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
            problem(QStringLiteral("unknown page '%1' (a4, a5, letter or WxH in mm)").arg(f[2]));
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
        // A line copied from --list-sheets ends in the origin, which is where it is read from now.
        QStringList rest = f.mid(7);
        if (rest.size() >= 2 && std::find(std::begin(kOriginNames), std::end(kOriginNames),
                                          rest.last().trimmed()) != std::end(kOriginNames))
            rest.removeLast();
        e.description = rest.join(QLatin1Char(' ')).trimmed();
        if (e.description == QLatin1String("-"))
            e.description.clear();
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
        const QString key = e.sheet.name.toLower();
        if (const auto same = byName_.constFind(key); same != byName_.cend()) {
            // Its old codes stay in the index: find() checks that the entry still has the code.
            entries_[*same] = e;
            indexAliases(*same);
            continue;
        }
        byName_.insert(key, entries_.size());
        entries_.push_back(e);
        indexAliases(entries_.size() - 1);
    }
}

void SheetCatalogue::indexAliases(size_t index) {
    // Only the last one is looked at: a code many sheets share stays one pass. An entry indexed again (taken
    // over, merged into) may stand twice; finding copes.
    for (const QString& alias : entries_[index].aliases) {
        std::vector<size_t>& at = byAlias_[alias.toUpper()];
        if (at.empty() || at.back() != index)
            at.push_back(index);
    }
}

QString SheetCatalogue::freeName(const SheetEntry& entry) const {
    const QString generic = genericSheetName(entry.sheet);
    if (!byName_.contains(generic))
        return generic;
    // The code as a name's word: letters, digits, '.', '+' and '-' only.
    QString code;
    for (const QChar c : entry.aliases.value(0).toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-')
            code += c;
    const QString withCode = code.isEmpty() ? generic : generic + QLatin1Char('-') + code;
    if (!byName_.contains(withCode))
        return withCode;
    for (int n = 2;; ++n)
        if (const QString numbered = withCode + QLatin1Char('-') + QString::number(n);
            !byName_.contains(numbered))
            return numbered;
}

int SheetCatalogue::addDatabase(std::vector<SheetEntry> entries) {
    int merged = 0;
    for (SheetEntry& e : entries) {
        size_t into = entries_.size();
        for (const QString& code : e.aliases) {
            const auto at = byAlias_.constFind(code.toUpper());
            if (at == byAlias_.cend())
                continue;
            for (size_t k : *at)
                if (sameSheetGeometry(entries_[k].sheet, e.sheet) &&
                    entries_[k].aliases.contains(code, Qt::CaseInsensitive)) {
                    into = k;
                    break;
                }
            if (into != entries_.size())
                break;
        }
        if (into != entries_.size()) {
            ++merged;
            for (const QString& code : e.aliases)
                if (!entries_[into].aliases.contains(code, Qt::CaseInsensitive))
                    entries_[into].aliases << code;
            indexAliases(into);
            continue;
        }
        e.sheet.name = freeName(e);
        byName_.insert(e.sheet.name, entries_.size());
        entries_.push_back(std::move(e));
        indexAliases(entries_.size() - 1);
    }
    return merged;
}
