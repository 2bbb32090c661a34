// Code39Pattern against the Code 39 character set of ISO/IEC 16388.
#include "code39/code39_pattern.h"

#include "support/code39_standard.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using code39standard::ElementRow;
using code39standard::expandAtTwoToOne;
const auto& kStandardElements = code39standard::kDataElements;

TEST(Code39Pattern, standardFixtureIsTheFullCharacterSet) {
    // Guards the fixture itself: 43 distinct keys, the data characters of Code 39, nine elements, three wide.
    const QString dataCharacters = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
    QSet<QChar> keys;
    for (const ElementRow& row : kStandardElements) {
        SCOPED_TRACE(QString(QChar(row.character)).toStdString());
        keys.insert(QChar(row.character));
        EXPECT_TRUE(dataCharacters.contains(QChar(row.character)));
        const QString elements = QString::fromLatin1(row.elements);
        EXPECT_EQ(elements.size(), 9);
        EXPECT_EQ(elements.count(u'w'), 3);
        // Wide elements at odd positions are spaces; only $ / + % have all three wide elements there.
        const int wideSpaces = int(elements[1] == u'w') + int(elements[3] == u'w') +
                               int(elements[5] == u'w') + int(elements[7] == u'w');
        EXPECT_EQ(wideSpaces, QStringLiteral("$/+%").contains(QChar(row.character)) ? 3 : 1);
    }
    EXPECT_EQ(keys.size(), 43);
    EXPECT_EQ(dataCharacters.size(), 43);
}

TEST(Code39Pattern, everyDataCharacterMatchesTheStandardAtTwoToOne) {
    for (const ElementRow& row : kStandardElements) {
        const QString key(QChar(row.character));
        SCOPED_TRACE(key.toStdString());
        const QString modules = Code39Pattern(key);
        EXPECT_EQ(modules, expandAtTwoToOne(row.elements));
        EXPECT_EQ(modules.size(), 12);
        EXPECT_TRUE(modules.startsWith(u'1') && modules.endsWith(u'1'));
    }
}

TEST(Code39Pattern, quotedRows) {
    // Rows the programs' documentation shows verbatim.
    const struct {
        const char16_t* character;
        const char* modules;
    } quoted[] = {
        {u"0", "101001101101"}, {u"1", "110100101011"}, {u"9", "101100101101"}, {u"A", "110101001011"},
        {u"W", "110011010101"}, {u"Z", "100110110101"}, {u"-", "100101011011"}, {u".", "110010101101"},
        {u" ", "100110101101"}, {u"$", "100100100101"}, {u"%", "101001001001"},
    };
    for (const auto& row : quoted) {
        const QString key = QString::fromUtf16(row.character);
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(Code39Pattern(key), QString::fromLatin1(row.modules));
    }
}

TEST(Code39Pattern, anythingButOneDataCharacterGivesTheEmptyText) {
    const struct {
        QString text;
        const char* why;
    } cases[] = {
        {QString(), "the empty text"},
        {QStringLiteral("*"), "start/stop is not a data character"},
        {QStringLiteral("a"), "lower case: the table holds capitals only"},
        {QStringLiteral("z"), "lower case"},
        {QStringLiteral("AB"), "two characters"},
        {QStringLiteral(" A"), "no trimming before the lookup"},
        {QStringLiteral("0 "), "no trimming after the lookup"},
        {QStringLiteral("  "), "two spaces are not one"},
        {QStringLiteral("\t"), "tab is not the space character"},
        {QString(QChar(u'\u00A0')), "no-break space is not the space character"},
        {QString(QChar(u'\u00C9')), "an accented capital is outside ASCII"},
        {QString(QChar(u'\u00DF')), "sharp s"},
        {QString(QChar(u'\uFF21')), "fullwidth A is not A"},
        {QString(QChar(u'\u0130')), "low byte 0x30 is '0': no truncation to 8 bits"},
        {QString(QChar(u'\u0141')), "low byte 0x41 is 'A'"},
        {QString(QChar(u'\u0000')), "NUL"},
        {QString(QChar(u'\u0000')) + QStringLiteral("A"), "NUL before a data character"},
        {QString::fromUtf16(u"\U0001F600"), "a character outside the BMP (two code units)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Code39Pattern(c.text), QString());
    }
}

TEST(Code39Pattern, exactlyFortyThreeCodeUnitsHaveAPattern) {
    // Sweeps every 16-bit code: nothing beyond the 43 keys may match, however the lookup is written.
    QSet<QString> patterns;
    int matched = 0;
    for (int code = 0; code <= 0xFFFF; ++code) {
        const QString modules = Code39Pattern(QString(QChar(char16_t(code))));
        if (!modules.isEmpty()) {
            ++matched;
            patterns.insert(modules);
        }
    }
    EXPECT_EQ(matched, 43);
    EXPECT_EQ(patterns.size(), 43) << "two characters share a pattern";
}

} // namespace
