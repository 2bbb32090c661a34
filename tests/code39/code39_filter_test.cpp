// The Code 39 line filter: which lines make a label, and the text they encode and print.
#include "code39/code39_symbology.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

struct FilterCase {
    QString line;
    std::optional<QString> expected;
    const char* why;
};

QString chars(const char16_t* text) {
    return QString::fromUtf16(text);
}

TEST(Code39Filter, tableOfLines) {
    const FilterCase cases[] = {
        {chars(u"  abc  "), chars(u"ABC"), "spaces trimmed, lower case raised"},
        {chars(u"HELLO WORLD"), chars(u"HELLO WORLD"), "inner space kept"},
        {chars(u"lintra 39"), chars(u"LINTRA 39"), "mixed letters and digits"},
        {chars(u"a"), chars(u"A"), "one character"},
        {QString(), std::nullopt, "empty line: skipped"},
        {chars(u"   "), std::nullopt, "spaces only: skipped"},
        {chars(u"\t"), chars(u"\t"), "a tab is not trimmed"},
        {chars(u" \tA\t "), chars(u"\tA\t"), "tabs at both ends stay, the spaces around them go"},
        {chars(u"\u00A0A\u00A0"), chars(u"\u00A0A\u00A0"), "no-break space is not the space character"},
        {chars(u"A\r"), chars(u"A\r"), "other white space is data"},
        {chars(u"*"), chars(u"*"), "star passes the filter"},
        {chars(u"\u00E9t\u00E9"), chars(u"\u00C9T\u00C9"), "accented letters become their capitals"},
        {chars(u"stra\u00DFe"), chars(u"STRA\u00DFE"), "sharp s stays one character"},
        {chars(u"\u0149"), chars(u"\u0149"), "no one-character capital: left as it is"},
        {chars(u"\u01C6"), chars(u"\u01C4"), "dz digraph raised to its one-character capital"},
        {chars(u"+$%/ "), chars(u"+$%/"), "symbols kept, trailing space trimmed"},
        {chars(u"\U0001F600x"), chars(u"\U0001F600X"), "a character outside the BMP is kept whole"},
        {chars(u"\U00010428\U000104D8\U0001E922"), chars(u"\U00010400\U000104B0\U0001E900"),
         "letters outside the BMP (Deseret, Osage, Adlam) become their capitals"},
        {chars(u"a\xD801"), chars(u"A\xD801"), "a lone surrogate half is kept as it is"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(filterCode39Line(c.line), c.expected);
        EXPECT_EQ(code39Symbology().filterLine(c.line), c.expected) << "the plug-in runs the same filter";
    }
}

TEST(Code39Filter, upperCasingNeverChangesTheLength) {
    // Every 16-bit code between two letters: one in, one out, whatever the full case mapping would give.
    for (int code = 0; code <= 0xFFFF; ++code) {
        if (code == u' ')
            continue;
        const QString line = QStringLiteral("a") + QChar(char16_t(code)) + QStringLiteral("a");
        const std::optional<QString> filtered = filterCode39Line(line);
        ASSERT_TRUE(filtered.has_value()) << code;
        ASSERT_EQ(filtered->size(), 3) << code;
        ASSERT_EQ(filtered->at(1), QChar(char16_t(code)).toUpper()) << code;
    }
}

TEST(Code39Filter, letterCaseIgnoresTheLocale) {
    // Under Turkish rules "i" would become a dotted capital outside the table; the filter must give "I".
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(filterCode39Line(QStringLiteral("i")), QStringLiteral("I"));
    QLocale::setDefault(saved);
}

} // namespace
