// GTIN-13's line filters: what quarnel prints of a data line, and labelsheet's with --add-check-digit.
#include "gtin13/gtin13_filter.h"

#include "frame/settings/settings.h"
#include "gtin13/gtin13_tables.h"

namespace {

// Only ASCII digits: a sign, separator or exponent would lose its 7 modules and print an unreadable symbol.
bool isThirteenDigits(QStringView text) {
    if (text.size() != kGtin13Length)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

std::optional<QString> filterGtin13Line(const QString& line) {
    QString trimmed = Module1::trimSpaces(line);
    if (!isThirteenDigits(trimmed))
        return std::nullopt;
    return trimmed;
}

std::optional<QString> filterGtin13LineAddingCheckDigit(const QString& line) {
    QString trimmed = Module1::trimSpaces(line);
    if (trimmed.size() == kGtin13Length - 1 && isThirteenDigits(trimmed + u'0'))
        return trimmed + QChar(u'0' + gtin13CheckDigit(trimmed));
    return filterGtin13Line(line);
}
