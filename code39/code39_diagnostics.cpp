// Why lintra skips a data line, and what on an accepted line will not scan; the filter stays silent.
#include "code39/code39_diagnostics.h"

#include "code39/code39_filter.h"
#include "code39/code39_pattern.h"
#include "frame/core/terminal_text.h"

std::optional<QString> code39SkipReason(const QString& line) {
    // The filter decides; its only rejection is a line with nothing left once spaces are trimmed.
    if (filterCode39Line(line))
        return std::nullopt;
    return line.isEmpty() ? QStringLiteral("empty line") : QStringLiteral("blank line (spaces only)");
}

QStringList code39UnencodableCharacters(const QString& filtered, qsizetype limit) {
    QStringList found;
    qsizetype more = 0;
    // Counted as the composition counts them: a surrogate pair is one character and one blank module.
    qsizetype position = 0;
    for (qsizetype k = 0; k < filtered.size(); ++position) {
        const qsizetype units = characterUnitsAt(filtered, k);
        const QStringView character = QStringView(filtered).mid(k, units);
        k += units;
        if (!Code39Pattern(character.toString()).isEmpty())
            continue;
        if (limit >= 0 && found.size() >= limit) {
            ++more;
            continue;
        }
        found << QStringLiteral("character %1 %2 is not in the Code 39 table (drawn as a blank module)")
                     .arg(position + 1)
                     .arg(characterForMessage(character));
    }
    if (more > 0)
        found << QStringLiteral("%1 more character%2 not in the Code 39 table")
                     .arg(more)
                     .arg(more == 1 ? "" : "s");
    return found;
}
