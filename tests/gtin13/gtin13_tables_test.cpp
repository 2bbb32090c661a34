// GTIN-13 tables: the parity table, the thirty digit patterns and the two look-ups.
#include "gtin13/gtin13_tables.h"

#include "support/gtin13_standard.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

QString invert(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        c = (c == u'0') ? u'1' : u'0';
    return out;
}

QString reversed(const QString& s) {
    QString out;
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        out += s[i];
    return out;
}

// Run lengths of a module string, e.g. "0001101" -> {3, 2, 1, 1}.
std::vector<int> runs(const QString& s) {
    std::vector<int> out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (i == 0 || s[i] != s[i - 1])
            out.push_back(0);
        ++out.back();
    }
    return out;
}

int darkModules(const QString& s) {
    return int(s.count(u'1'));
}

QString digitText(int d) {
    return QString(QChar(u'0' + d));
}

TEST(Gtin13Tables, EveryDigitRowHasTheStatedStructure) {
    for (int d = 0; d < 10; ++d) {
        const DigitRow& row = kDigitTable[d];
        SCOPED_TRACE(row.digit);
        const QString a = QLatin1String(row.setA), b = QLatin1String(row.setB), c = QLatin1String(row.setC);
        EXPECT_EQ(QString(QLatin1String(row.digit)), digitText(d)) << "rows in digit order";
        for (const QString& p : {a, b, c}) {
            ASSERT_EQ(p.size(), 7);
            EXPECT_EQ(runs(p).size(), 4u) << "two bars and two spaces: " << p.toStdString();
            EXPECT_EQ(p.count(u'0') + p.count(u'1'), 7);
        }
        EXPECT_EQ(c, invert(a)) << "set C is set A inverted";
        EXPECT_EQ(b, reversed(c)) << "set B is set C reversed";
        EXPECT_TRUE(a.startsWith(u'0') && a.endsWith(u'1'));
        EXPECT_TRUE(b.startsWith(u'0') && b.endsWith(u'1'));
        EXPECT_TRUE(c.startsWith(u'1') && c.endsWith(u'0'));
        EXPECT_EQ(darkModules(a) % 2, 1) << "set A has odd parity";
        EXPECT_EQ(darkModules(b) % 2, 0) << "set B has even parity";
    }
}

TEST(Gtin13Tables, AllThirtyPatternsDiffer) {
    std::set<QString> seen;
    for (const DigitRow& row : kDigitTable)
        for (const char* p : {row.setA, row.setB, row.setC})
            EXPECT_TRUE(seen.insert(QLatin1String(p)).second) << p;
    EXPECT_EQ(seen.size(), 30u);
}

// Rows quoted with the number sets of ISO/IEC 15420.
TEST(Gtin13Tables, QuotedRows) {
    struct Row {
        int digit;
        const char *a, *b, *c;
    };
    const Row rows[] = {
        {0, "0001101", "0100111", "1110010"},
        {5, "0110001", "0111001", "1001110"},
        {6, "0101111", "0000101", "1010000"},
        {9, "0001011", "0010111", "1110100"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.digit);
        EXPECT_STREQ(kDigitTable[r.digit].setA, r.a);
        EXPECT_STREQ(kDigitTable[r.digit].setB, r.b);
        EXPECT_STREQ(kDigitTable[r.digit].setC, r.c);
    }
}

// The leading-digit table, written here as the G (set B) positions of each leading digit, MSB = position 2.
TEST(Gtin13Tables, ParityTableMatchesTheLeadingDigitMasks) {
    const int setBMask[10] = {0b000000, 0b001011, 0b001101, 0b001110, 0b010011,
                              0b011001, 0b011100, 0b010101, 0b010110, 0b011010};
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(QString(QLatin1String(kParityTable[d].firstDigit)), digitText(d));
        QString expected;
        for (int bit = 5; bit >= 0; --bit)
            expected += (setBMask[d] >> bit) & 1 ? u'E' : u'O';
        EXPECT_EQ(QString(QLatin1String(kParityTable[d].parityPattern)), expected);
    }
}

TEST(Gtin13Tables, SetParityStoresTheRowOfADigit) {
    const struct {
        const char* first;
        const char* pattern;
    } rows[] = {{"0", "OOOOOO"}, {"4", "OEOOEE"}, {"9", "OEEOEO"}, {"1", "OOEOEE"}};
    for (const auto& r : rows) {
        QString pattern = "EEEEEE";
        SetParity(QString::fromLatin1(r.first), pattern);
        EXPECT_EQ(pattern, QString::fromLatin1(r.pattern)) << r.first;
    }
}

TEST(Gtin13Tables, SetParityLeavesThePatternForANonDigit) {
    // A sign, a letter, the empty text, a space, two digits, a full-width and an Arabic-Indic digit.
    const QString notDigits[] = {"+", "-", "A", "", " ", "45", QString(QChar(0xFF14)), QString(QChar(0x0664)),
                                 "\t"};
    for (const QString& f : notDigits) {
        QString pattern = "OEOOEE";
        SetParity(f, pattern);
        EXPECT_EQ(pattern, "OEOOEE") << f.toStdString();
        QString empty;
        SetParity(f, empty);
        EXPECT_TRUE(empty.isEmpty()) << f.toStdString();
    }
}

TEST(Gtin13Tables, DigitPatternLookUps) {
    struct Row {
        const char* c;
        int16_t position;
        const char* parity;
        const char* expected;
        const char* why;
    };
    const Row rows[] = {
        {"7", 8, "OEOOEE", "1000100", "right half: set C"},
        {"7", 8, "", "1000100", "right half ignores an empty pattern"},
        {"7", 13, "OOOOOO", "1000100", "right half ignores the pattern"},
        {"7", 7, "OEOOEE", "0010001", "letter 6 is E: set B"},
        {"7", 4, "OEOOEE", "0111011", "letter 3 is O: set A"},
        {"0", 2, "OEOOEE", "0001101", "letter 1 is O: set A"},
        {"0", 3, "OEOOEE", "0100111", "letter 2 is E: set B"},
        {"5", 2, "", "0111001", "empty pattern: set B"},
        {"5", 7, "", "0111001", "empty pattern: set B"},
        {"5", 4, "OOoOOO", "0111001", "a lower-case o is not O"},
        {"5", 6, "OOO", "0111001", "a missing letter counts as set B"},
        {"+", 2, "OOOOOO", "", "sign"},
        {"-", 9, "OOOOOO", "", "sign"},
        {".", 3, "", "", "separator"},
        {",", 10, "", "", "separator"},
        {"A", 4, "", "", "letter"},
        {" ", 12, "", "", "space"},
        {"", 2, "OOOOOO", "", "empty text"},
        {"12", 8, "", "", "two characters"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DigitPattern(QString::fromLatin1(r.c), r.position, QString::fromLatin1(r.parity)),
                  QString::fromLatin1(r.expected))
            << r.c << " at " << r.position << " with '" << r.parity << "': " << r.why;
    }
}

TEST(Gtin13Tables, OtherDigitFormsGiveTheEmptyPattern) {
    const char16_t forms[] = {0xFF10, 0xFF19, 0x0660, 0x0966, 0x00B2, 0x2460};
    for (char16_t f : forms)
        for (int16_t k : {int16_t(2), int16_t(8)})
            EXPECT_TRUE(DigitPattern(QString(QChar(f)), k, "OOOOOO").isEmpty()) << int(f) << " at " << k;
}

// Independent encoder: ISO/IEC 15420 element widths, space first on the left, bar first on the right.
TEST(Gtin13Tables, EveryResultMatchesTheElementWidths) {
    using gtin13standard::digitModules;
    for (int d = 0; d < 10; ++d) {
        const QString c = digitText(d);
        const QString l = digitModules(d, false, false);
        const QString g = digitModules(d, false, true);
        const QString r = digitModules(d, true, false);
        for (int16_t k = 2; k <= 7; ++k) {
            EXPECT_EQ(DigitPattern(c, k, "OOOOOO"), l) << d << " at " << k;
            EXPECT_EQ(DigitPattern(c, k, "EEEEEE"), g) << d << " at " << k;
        }
        for (int16_t k = 8; k <= 13; ++k)
            EXPECT_EQ(DigitPattern(c, k, "OEOOEE"), r) << d << " at " << k;
    }
}

} // namespace
