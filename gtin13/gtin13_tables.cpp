// GTIN-13 encoding tables: choosing the number sets and looking up digit patterns.
#include "gtin13/gtin13_tables.h"

namespace {

// The tables' texts made once a thread: a label takes shared copies, not new strings, and the copies count
// on its own thread's strings (on strings shared by every thread composing pages, each count would be a line
// of memory all of them write; it took a third of their time).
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
    thread_local const Texts t;
    return t;
}

// Row k of both tables is the digit k, so a character's row is found by its value, not by comparing texts.
constexpr bool rowsInDigitOrder() {
    for (size_t k = 0; k < 10; ++k) {
        const char* digit = kDigitTable[k].digit;
        const char* first = kParityTable[k].firstDigit;
        if (digit[0] != char('0' + k) || digit[1] != 0 || first[0] != char('0' + k) || first[1] != 0)
            return false;
    }
    return true;
}
static_assert(rowsInDigitOrder(), "the tables' rows are the digits 0 to 9 in order");

// Exact comparison only: a full-width or other-script digit is not a digit here.
int digitIndex(QStringView c) {
    if (c.size() != 1 || c[0] < u'0' || c[0] > u'9')
        return -1;
    return c[0].unicode() - u'0';
}

} // namespace

void SetParity(QStringView firstCharacter, QString& parityPattern) {
    const int k = digitIndex(firstCharacter);
    // A sheet's labels mostly share their first digit (a country's prefix): no count to change then.
    if (k >= 0 && !parityPattern.isSharedWith(texts().parity[size_t(k)]))
        parityPattern = texts().parity[size_t(k)];
}

void SetParity(const QString& firstCharacter, QString& parityPattern) {
    SetParity(QStringView(firstCharacter), parityPattern);
}

// The table's text of the pattern, null for a character other than a digit.
const QString* digitPatternEntry(QStringView c, int16_t position, QStringView parityPattern) {
    const int k = digitIndex(c);
    if (k < 0)
        return nullptr;
    if (position > 7)
        return &texts().setC[size_t(k)];
    // Letter position - 1 (1-based); a missing letter (empty pattern) counts as "E", like every non-"O".
    const qsizetype index = qsizetype(position) - 2;
    const bool setA = index >= 0 && index < parityPattern.size() && parityPattern.at(index) == u'O';
    return setA ? &texts().setA[size_t(k)] : &texts().setB[size_t(k)];
}

QString DigitPattern(QStringView c, int16_t position, const QString& parityPattern) {
    const QString* entry = digitPatternEntry(c, position, parityPattern);
    return entry ? *entry : QString();
}

QStringView digitPatternView(QStringView c, int16_t position, QStringView parityPattern) {
    const QString* entry = digitPatternEntry(c, position, parityPattern);
    return entry ? QStringView(*entry) : QStringView();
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
