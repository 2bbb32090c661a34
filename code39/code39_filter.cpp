// Code 39's line filter: what lintra prints of a data line.
#include "code39/code39_filter.h"

std::optional<QString> filterCode39Line(const QString& line) {
    // Only the space character is trimmed: a tab at either end is data and draws one space module.
    qsizetype first = 0;
    qsizetype end = line.size();
    while (first < end && line[first] == u' ')
        ++first;
    while (end > first && line[end - 1] == u' ')
        --end;
    if (first == end)
        return std::nullopt;
    // Character by character, so the text keeps its length ("ß" stays one character, not "SS"); a pair of
    // surrogates is one character and has its case too ("𐐨" becomes "𐐀").
    QString filtered = line.mid(first, end - first);
    for (qsizetype k = 0; k < filtered.size(); ++k) {
        if (filtered[k].isHighSurrogate() && k + 1 < filtered.size() && filtered[k + 1].isLowSurrogate()) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(filtered[k], filtered[k + 1]));
            if (QChar::requiresSurrogates(upper)) {
                filtered[k] = QChar(QChar::highSurrogate(upper));
                filtered[k + 1] = QChar(QChar::lowSurrogate(upper));
            }
            ++k;
        } else {
            filtered[k] = filtered[k].toUpper();
        }
    }
    return filtered;
}
