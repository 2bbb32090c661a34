// GTIN-13 encoding tables: choosing the number sets and looking up digit patterns.
#include "gtin13/gtin13_tables.h"

namespace {
// Exact comparison only: a full-width or other-script digit is not a digit here.
const DigitRow* findDigit(const QString& c) {
    for (const DigitRow& row : kDigitTable)
        if (c == QLatin1String(row.digit))
            return &row;
    return nullptr;
}
} // namespace

void SetParity(const QString& firstCharacter, QString& parityPattern) {
    for (const ParityRow& row : kParityTable) {
        if (firstCharacter == QLatin1String(row.firstDigit)) {
            parityPattern = QLatin1String(row.parityPattern);
            return;
        }
    }
}

QString DigitPattern(const QString& c, int16_t position, const QString& parityPattern) {
    const DigitRow* row = findDigit(c);
    if (row == nullptr)
        return QString();
    if (position > 7)
        return QLatin1String(row->setC);
    // Letter position - 1 (1-based); a missing letter (empty pattern) counts as "E", like every non-"O".
    const qsizetype index = qsizetype(position) - 2;
    const bool setA = index >= 0 && index < parityPattern.size() && parityPattern.at(index) == u'O';
    return QLatin1String(setA ? row->setA : row->setB);
}

int gtin13CheckDigit(QStringView first12) {
    int sum = 0;
    for (qsizetype k = 0; k < 12; ++k)
        sum += (first12[k].unicode() - '0') * (k % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}
