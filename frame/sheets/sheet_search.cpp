// Finding sheets as a user asks for them: words in any order against the maker, the codes, the description
// and the name; a label size "70 x 37"; a pack's code with its count ("L7160-100").
#include "frame/sheets/sheet_search.h"

#include <QRegularExpression>
#include <cmath>

namespace {

constexpr double kSizeSlackMm = 0.5;

bool isNumber(const QString& word) {
    static const QRegularExpression kNumber(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
    return kNumber.match(word).hasMatch();
}

// `number` in `text` with no digit, decimal mark or letter joined to it: "5160" in "5160,8160" and in
// "template 5160", not "21" in "38.1x21.2" nor in "L7621".
bool holdsWholeNumber(const QString& text, const QString& number) {
    for (qsizetype at = text.indexOf(number, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(number, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + number.size();
        auto joined = [&](qsizetype k) {
            if (k < 0 || k >= text.size())
                return false;
            const QChar c = text[k];
            // A decimal mark is part of the figure only when a digit follows or precedes it there.
            if (c == u'.' || c == u',')
                return (k > at ? k + 1 < text.size() && text[k + 1].isDigit()
                               : k > 0 && text[k - 1].isDigit());
            return c.isLetterOrNumber();
        };
        if (!joined(at - 1) && !joined(end))
            return true;
    }
    return false;
}

bool wordMatches(const SheetEntry& e, const QString& word) {
    const bool number = isNumber(word);
    auto holds = [&](const QString& text) {
        return number ? holdsWholeNumber(text, word) : text.contains(word, Qt::CaseInsensitive);
    };
    if (holds(e.maker) || holds(e.description))
        return true;
    for (const QString& code : e.aliases)
        if (holds(code))
            return true;
    // The name's figures are the label size, asked for through a size: a word matches the name's beginning
    // or whole parts of it between hyphens ("a4", "letter-2x7", "l7160"), never digits inside a figure.
    if (number)
        return false;
    const QString& name = e.sheet.name;
    for (qsizetype at = name.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = name.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || name[at - 1] == u'-') && (end == name.size() || name[end] == u'-' || at == 0))
            return true;
    }
    return false;
}

double toMm(QString text) {
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

} // namespace

QString withoutPackSuffix(const QString& code) {
    static const QRegularExpression kPack(QStringLiteral("^(.*[0-9A-Za-z])-[0-9]+$"));
    const auto m = kPack.match(code.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

SheetQuery SheetQuery::parse(const QString& text) {
    SheetQuery q;
    // "70 x 37", "70x37", "70 x 37 mm", "70×37", "70*37", a comma as decimal mark too; standing alone, so
    // that a sheet's name ("a4-3x8-70x37") stays a word.
    static const QRegularExpression kSize(
        QStringLiteral("(?<!\\S)([0-9]+(?:[.,][0-9]+)?)\\s*[xX\u00D7*]\\s*([0-9]+(?:[.,][0-9]+)?)"
                       "(?:\\s*mm)?(?!\\S)"));
    QString rest = text;
    for (auto m = kSize.match(rest); m.hasMatch(); m = kSize.match(rest)) {
        q.sizes_.push_back({toMm(m.captured(1)), toMm(m.captured(2))});
        rest.replace(m.capturedStart(), m.capturedLength(), QLatin1Char(' '));
    }
    q.words_ = rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return q;
}

bool SheetQuery::matches(const SheetEntry& e) const {
    for (const Size& size : sizes_)
        if (!(std::abs(e.sheet.labelWidthMm - size.widthMm) <= kSizeSlackMm &&
              std::abs(e.sheet.labelHeightMm - size.heightMm) <= kSizeSlackMm))
            return false;
    for (const QString& word : words_) {
        if (wordMatches(e, word))
            continue;
        const QString code = withoutPackSuffix(word);
        if (code.isEmpty() || !wordMatches(e, code))
            return false;
    }
    return true;
}

// The catalogue's lookups, by the search's rules.
const SheetEntry* SheetCatalogue::find(const QString& nameOrAlias) const {
    const QString wanted = nameOrAlias.trimmed();
    if (const auto at = byName_.constFind(wanted.toLower()); at != byName_.cend())
        return &entries_[*at];
    if (const auto at = byAlias_.constFind(wanted.toUpper()); at != byAlias_.cend()) {
        // A user's entry comes after ours and may reuse a maker's code: the latest of our files counts,
        // before any database's.
        const SheetEntry* best = nullptr;
        for (size_t k : *at) {
            const SheetEntry& e = entries_[k];
            if (!e.aliases.contains(wanted, Qt::CaseInsensitive))
                continue;
            const bool ours = e.origin == SheetOrigin::BuiltIn || e.origin == SheetOrigin::User;
            const bool bestOurs =
                best && (best->origin == SheetOrigin::BuiltIn || best->origin == SheetOrigin::User);
            if (!best || (ours && (!bestOurs || &e > best)) || (!ours && !bestOurs && &e < best))
                best = &e;
        }
        if (best)
            return best;
    }
    if (const QString code = withoutPackSuffix(wanted); !code.isEmpty())
        return find(code);
    return nullptr;
}

std::vector<const SheetEntry*> SheetCatalogue::matching(const QString& query) const {
    const SheetQuery q = SheetQuery::parse(query);
    std::vector<const SheetEntry*> found;
    for (const SheetEntry& e : entries_)
        if (q.matches(e))
            found.push_back(&e);
    return found;
}
