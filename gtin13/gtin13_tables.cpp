// GTIN-13 encoding tables: choosing the number sets and looking up digit patterns.
#include "gtin13/gtin13_tables.h"

namespace {

// The tables' texts made once: a label takes shared copies, not new strings.
struct Texts {
    std::array<QString, 10> parity, setA, setB, setC;
    Texts() {
        for (size_t k = 0; k < 10; ++k) {
            parity[k] = QLatin1String(kParityTable[k].parityPattern);
            setA[k] = QLatin1String(kDigitTable[k].setA);
            setB[k] = QLatin1String(kDigitTable[k].setB);
            setC[k] = QLatin1String(kDigitTable[k].setC);
        }
    }
};
const Texts& texts() {
    static const Texts t;
    return t;
}

// Exact comparison only: a full-width or other-script digit is not a digit here. Rows are in digit order.
int digitIndex(QStringView c) {
    if (c.size() != 1 || c[0] < u'0' || c[0] > u'9')
        return -1;
    const int k = c[0].unicode() - u'0';
    return c == QLatin1String(kDigitTable[size_t(k)].digit) ? k : -1;
}

} // namespace

void SetParity(QStringView firstCharacter, QString& parityPattern) {
    const int k = digitIndex(firstCharacter);
    if (k >= 0 && firstCharacter == QLatin1String(kParityTable[size_t(k)].firstDigit))
        parityPattern = texts().parity[size_t(k)];
}

void SetParity(const QString& firstCharacter, QString& parityPattern) {
    SetParity(QStringView(firstCharacter), parityPattern);
}

QString DigitPattern(QStringView c, int16_t position, const QString& parityPattern) {
    const int k = digitIndex(c);
    if (k < 0)
        return QString();
    if (position > 7)
        return texts().setC[size_t(k)];
    // Letter position - 1 (1-based); a missing letter (empty pattern) counts as "E", like every non-"O".
    const qsizetype index = qsizetype(position) - 2;
    const bool setA = index >= 0 && index < parityPattern.size() && parityPattern.at(index) == u'O';
    return setA ? texts().setA[size_t(k)] : texts().setB[size_t(k)];
}

QString DigitPattern(const QString& c, int16_t position, const QString& parityPattern) {
    return DigitPattern(QStringView(c), position, parityPattern);
}

int gtin13CheckDigit(QStringView first12) {
    int sum = 0;
    for (qsizetype k = 0; k < 12; ++k)
        sum += (first12[k].unicode() - '0') * (k % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}
