// Why lintra skips a data line, and what on an accepted line will not scan; the filter stays silent.
#include "code39/code39_diagnostics.h"

#include "code39/code39_pattern.h"
#include "code39/code39_symbology.h"

std::optional<QString> code39SkipReason(const QString& line) {
    // The filter decides; its only rejection is a line with nothing left once spaces are trimmed.
    if (filterCode39Line(line))
        return std::nullopt;
    return line.isEmpty() ? QStringLiteral("empty line") : QStringLiteral("blank line (spaces only)");
}

QStringList code39UnencodableCharacters(const QString& filtered, qsizetype limit) {
    QStringList found;
    qsizetype more = 0;
    for (qsizetype k = 0; k < filtered.size(); ++k) {
        const QString character = filtered.mid(k, 1);
        if (Code39Pattern(character).isEmpty()) {
            if (limit >= 0 && found.size() >= limit) {
                ++more;
                continue;
            }
            const QString shown = character == QLatin1String("\t") ? QStringLiteral("\\t") : character;
            found << QStringLiteral("character %1 '%2' is not in the Code 39 table (drawn as a blank module)")
                         .arg(k + 1)
                         .arg(shown);
        }
    }
    if (more > 0)
        found << QStringLiteral("%1 more character%2 not in the Code 39 table")
                     .arg(more)
                     .arg(more == 1 ? "" : "s");
    return found;
}
