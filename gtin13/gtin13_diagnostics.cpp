// Why quarnel skips a data line, and the check digit an accepted line should end with; the filter stays
// silent.
#include "gtin13/gtin13_diagnostics.h"

#include "frame/core/terminal_text.h"
#include "gtin13/gtin13_filter.h"
#include "gtin13/gtin13_tables.h"

std::optional<QString> gtin13SkipReason(const QString& line, bool addingCheckDigit) {
    // The filter decides; this only explains, so the two can never disagree about what is skipped.
    if (addingCheckDigit ? filterGtin13LineAddingCheckDigit(line) : filterGtin13Line(line))
        return std::nullopt;
    qsizetype first = 0, last = line.size();
    while (first < last && line[first] == QLatin1Char(' '))
        ++first;
    while (last > first && line[last - 1] == QLatin1Char(' '))
        --last;
    const QStringView trimmed = QStringView(line).mid(first, last - first);
    if (trimmed.isEmpty())
        return QStringLiteral("blank line");
    // Characters as a reader counts them: a surrogate pair is one.
    qsizetype characters = 0;
    for (qsizetype k = 0; k < trimmed.size(); k += characterUnitsAt(trimmed, k))
        ++characters;
    if (characters != 13 && !(addingCheckDigit && characters == 12))
        return QStringLiteral("%1 characters after trimming spaces, not %2")
            .arg(characters)
            .arg(addingCheckDigit ? QStringLiteral("12 or 13") : QStringLiteral("13"));
    qsizetype position = 0;
    for (qsizetype k = 0; k < trimmed.size(); ++position) {
        const QStringView character = trimmed.mid(k, characterUnitsAt(trimmed, k));
        k += character.size();
        if (character.size() == 1 && character[0] >= u'0' && character[0] <= u'9')
            continue;
        // A character no terminal shows is named by its code point too.
        const bool plain = character.size() == 1 && character[0] > u' ' && character[0] < u'\x7f';
        return QStringLiteral("not a number: character %1 is %2")
            .arg(position + 1)
            .arg(plain ? QStringLiteral("'%1'").arg(character[0]) : characterForMessage(character));
    }
    return QStringLiteral("not accepted as a GTIN-13 number");
}

std::optional<int> gtin13ExpectedCheckDigit(QStringView text) {
    if (text.size() != 13)
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int expected = gtin13CheckDigit(text.first(12));
    if (text[12].unicode() - '0' == expected)
        return std::nullopt;
    return expected;
}
