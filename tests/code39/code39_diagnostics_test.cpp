// Reasons for skipped Code 39 lines and warnings for characters the table lacks, checked against the filter.
#include "code39/code39_diagnostics.h"
#include "code39/code39_symbology.h"

#include <gtest/gtest.h>

TEST(Code39Diagnostics, SkipReasonExactlyWhenTheFilterSkips) {
    struct Case {
        QString line;
        const char* reason; // nullptr: accepted
    } cases[] = {
        {"", "empty line"}, {"    ", "blank line (spaces only)"}, {"  abc  ", nullptr},
        {"\t", nullptr}, // a tab is not trimmed: the line is accepted and draws one blank module
        {"*", nullptr},
    };
    for (const Case& c : cases) {
        const auto reason = code39SkipReason(c.line);
        EXPECT_EQ(reason.has_value(), !filterCode39Line(c.line).has_value()) << c.line.toStdString();
        if (c.reason)
            EXPECT_EQ(reason.value_or(QString()), QString::fromUtf8(c.reason)) << c.line.toStdString();
        else
            EXPECT_FALSE(reason) << c.line.toStdString();
    }
}

TEST(Code39Diagnostics, CharactersOutsideTheTable) {
    // The 43 data characters of ISO/IEC 16388 draw a symbol character; "*" is start/stop only.
    struct Case {
        QString filtered;
        QStringList expected;
    } cases[] = {
        {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", {}},
        {"A*B", {"character 2 '*' (U+002A) is not in the Code 39 table (drawn as a blank module)"}},
        {"\tX", {"character 1 '\\t' (U+0009) is not in the Code 39 table (drawn as a blank module)"}},
        {QString::fromUtf8("É#"),
         {QString::fromUtf8("character 1 'É' (U+00C9) is not in the Code 39 table (drawn as a blank module)"),
          "character 2 '#' (U+0023) is not in the Code 39 table (drawn as a blank module)"}},
        // One character outside the Basic Multilingual Plane is one character (one blank module, as the
        // label draws it), and the positions after it count on from there.
        {QString::fromUcs4(U"A\U0001D11EB*"),
         {QString::fromUcs4(U"character 2 '\U0001D11E' (U+1D11E) is not in the Code 39 table (drawn as a "
                            U"blank module)"),
          "character 4 '*' (U+002A) is not in the Code 39 table (drawn as a blank module)"}},
        // Half of a pair alone cannot be shown: its code point names it.
        {QString("A") + QChar(0xD834) + "B",
         {QString::fromUtf8("character 2 '\xEF\xBF\xBD' (U+D834) is not in the Code 39 table (drawn as a "
                            "blank module)")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(code39UnencodableCharacters(c.filtered), c.expected) << c.filtered.toStdString();
}

TEST(Code39Diagnostics, ALimitNamesTheFirstCharactersAndCountsTheRest) {
    // A line of a million NULs makes 3 messages, not a million: two named, one counting 999,998.
    const QStringList found = code39UnencodableCharacters(QString(1000000, QChar(0)), 2);
    ASSERT_EQ(found.size(), 3);
    EXPECT_TRUE(found[1].startsWith("character 2 ")) << found[1].toStdString();
    EXPECT_EQ(found[2], "999998 more characters not in the Code 39 table");
    EXPECT_EQ(code39UnencodableCharacters("A*#", 1),
              (QStringList{"character 2 '*' (U+002A) is not in the Code 39 table (drawn as a blank module)",
                           "1 more character not in the Code 39 table"}));
    EXPECT_EQ(code39UnencodableCharacters("A*", 1).size(), 1);
}
