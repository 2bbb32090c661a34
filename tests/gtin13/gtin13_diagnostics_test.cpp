// Reasons for skipped GTIN-13 lines and the expected check digit, against the filter and published numbers.
#include "gtin13/gtin13_diagnostics.h"
#include "gtin13/gtin13_symbology.h"
#include "gtin13/gtin13_tables.h"

#include <gtest/gtest.h>

TEST(Gtin13Diagnostics, SkipReasonExactlyWhenTheFilterSkips) {
    struct Case {
        QString line;
        const char* reason; // nullptr: accepted
    } cases[] = {
        {"4006381333931", nullptr},
        {"  4006381333931   ", nullptr}, // spaces at both ends are trimmed
        {"4006381333932", nullptr},      // a wrong check digit is still printed
        {"", "blank line"},
        {"     ", "blank line"},
        {"400638133393", "12 characters after trimming spaces, not 13"},
        {"40063813339312", "14 characters after trimming spaces, not 13"},
        {"4006381333931\t", "14 characters after trimming spaces, not 13"}, // a tab is not trimmed
        {"400638133393X", "not a number: character 13 is 'X'"},
        {"+400638133393", "not a number: character 1 is '+'"},
        {"ABCDEFGHIJKLM", "not a number: character 1 is 'A'"},
        // A character outside the Basic Multilingual Plane is one character; one a terminal may not show is
        // named by its code point as well.
        {QString::fromUcs4(U"400638133393\U0001D7CF"),
         "not a number: character 13 is '\xF0\x9D\x9F\x8F' (U+1D7CF)"},
        {QString::fromUcs4(U"40063813339\U0001D7CF"), "12 characters after trimming spaces, not 13"},
        {QString::fromUtf8("400638133393É"), "not a number: character 13 is 'É' (U+00C9)"},
        {"\t400638133393", "not a number: character 1 is '\\t' (U+0009)"},
    };
    for (const Case& c : cases) {
        const auto reason = gtin13SkipReason(c.line);
        EXPECT_EQ(reason.has_value(), !filterGtin13Line(c.line).has_value()) << c.line.toStdString();
        if (c.reason)
            EXPECT_EQ(reason.value_or(QString()), QString::fromUtf8(c.reason)) << c.line.toStdString();
        else
            EXPECT_FALSE(reason) << c.line.toStdString();
    }
}

// With --add-check-digit 12 digits are accepted too, and the reasons say so.
TEST(Gtin13Diagnostics, SkipReasonWhenAddingCheckDigits) {
    struct Case {
        QString line;
        const char* reason; // nullptr: accepted
    } cases[] = {
        {"400638133393", nullptr},
        {"4006381333931", nullptr},
        {"40063813339", "11 characters after trimming spaces, not 12 or 13"},
        {"40063813339312", "14 characters after trimming spaces, not 12 or 13"},
        {"40063813339X", "not a number: character 12 is 'X'"},
        {"", "blank line"},
    };
    for (const Case& c : cases) {
        const auto reason = gtin13SkipReason(c.line, true);
        EXPECT_EQ(reason.has_value(), !filterGtin13LineAddingCheckDigit(c.line).has_value())
            << c.line.toStdString();
        EXPECT_EQ(reason.value_or(QString()), QString::fromUtf8(c.reason ? c.reason : ""))
            << c.line.toStdString();
    }
}

TEST(Gtin13Diagnostics, CheckDigit) {
    // Numbers with published check digits (GS1's own examples and well-known article numbers).
    struct Case {
        const char* number;
        int expected; // -1: the last digit is right
    } cases[] = {
        {"4006381333931", -1}, {"5901234123457", -1}, {"4012345678901", -1}, {"0000000000000", -1},
        {"4006381333930", 1},  {"5901234123450", 7},  {"9780306406157", -1}, {"9780306406150", 7},
    };
    for (const Case& c : cases) {
        const QString n = QString::fromLatin1(c.number);
        EXPECT_EQ(gtin13CheckDigit(QStringView(n).first(12)),
                  c.expected < 0 ? n[12].digitValue() : c.expected)
            << c.number;
        EXPECT_EQ(gtin13ExpectedCheckDigit(n), c.expected < 0 ? std::nullopt : std::optional<int>(c.expected))
            << c.number;
    }
    EXPECT_EQ(gtin13ExpectedCheckDigit(u"400638133393"), std::nullopt); // not 13 digits: no verdict
    EXPECT_EQ(gtin13ExpectedCheckDigit(u"400638133393X"), std::nullopt);
}
