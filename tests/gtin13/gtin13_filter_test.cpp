// GTIN-13 line filter: which data lines become labels, and the text they are composed from.
#include "gtin13/gtin13_symbology.h"

#include <gtest/gtest.h>

namespace {

QString repeated(char16_t c, int n) {
    return QString(n, QChar(c));
}

TEST(Gtin13Filter, LinesAndOutcomes) {
    struct Row {
        QString line;
        std::optional<QString> expected;
        const char* why;
    };
    const std::optional<QString> skip;
    const Row rows[] = {
        {"4012345678901", "4012345678901", "13 digits"},
        {"4012345678900", "4012345678900", "wrong check digit still printed"},
        {"0000000000000", "0000000000000", "all zeros"},
        {"   4012345678901", "4012345678901", "leading spaces trimmed"},
        {"4012345678901  ", "4012345678901", "trailing spaces trimmed"},
        {"  4012345678901  ", "4012345678901", "spaces both sides"},
        {"401234567890", skip, "12 digits"},
        {"40123456789012", skip, "14 digits"},
        {"", skip, "empty line"},
        {" ", skip, "one space"},
        {repeated(u' ', 13), skip, "13 spaces"},
        {"ABCDEFGHIJKLM", skip, "13 letters"},
        {"4012345678901\t", skip, "a tab is not trimmed: 14 characters"},
        {"\t4012345678901", skip, "leading tab"},
        {"\t401234567890", skip, "tab plus 12 digits is 13 characters but not a number"},
        {"4012345678901\r", skip, "a stray carriage return stays"},
        {QString(QChar(0x00A0)) + "4012345678901", skip, "no-break space is not trimmed"},
        {"+401234567890", skip, "plus sign"},
        {"-401234567890", skip, "minus sign"},
        {"401234567890-", skip, "trailing minus"},
        {"401234567.890", skip, "decimal point"},
        {"401234567,890", skip, "decimal comma"},
        {"4,012,345,678", skip, "group separators"},
        {"40123456789e1", skip, "exponent"},
        {"4012345 78901", skip, "inner space"},
        {"401234567890A", skip, "letter in last place"},
        {"0x12345678901", skip, "hexadecimal prefix"},
        {repeated(0xFF14, 13), skip, "full-width digits"},
        {repeated(0x0664, 13), skip, "Arabic-Indic digits"},
        {"401234567890" + QString(QChar(0xFF11)), skip, "one full-width digit"},
        {"401234567890" + QString(QChar(0x00B9)), skip, "superscript one"},
        {QString(13, QChar(0xFFFD)), skip, "undecodable bytes"},
    };
    for (const Row& r : rows) {
        const std::optional<QString> got = filterGtin13Line(r.line);
        EXPECT_EQ(got, r.expected) << r.why << ": '" << r.line.toStdString() << "'";
        EXPECT_EQ(gtin13Symbology().filterLine(r.line), r.expected) << "plug-in: " << r.why;
    }
}

TEST(Gtin13Filter, LeavesTheCallersLineAlone) {
    const QString line = "  4012345678901 ";
    const QString copy = line;
    filterGtin13Line(line);
    EXPECT_EQ(line, copy);
}

// labelsheet --add-check-digit: the check digits are GS1's published ones for these numbers.
TEST(Gtin13Filter, AddingCheckDigitCompletesTwelveDigits) {
    struct Row {
        QString line;
        std::optional<QString> expected;
        const char* why;
    };
    const std::optional<QString> skip;
    const Row rows[] = {
        {"400638133393", "4006381333931", "12 digits"},
        {"590123412345", "5901234123457", "GS1's example"},
        {"978030640615", "9780306406157", "an ISBN-13"},
        {"000000000000", "0000000000000", "check digit 0"},
        {"  400638133393 ", "4006381333931", "spaces trimmed first"},
        {"4006381333931", "4006381333931", "13 digits as they stand"},
        {"4006381333930", "4006381333930", "a wrong check digit still printed as it stands"},
        {"40063813339", skip, "11 digits"},
        {"40063813339X", skip, "not a digit"},
        {"\t400638133393", skip, "a tab is not trimmed"},
        {QString::fromUtf8("40063813339\xD9\xA1"), skip, "an Arabic-Indic digit"},
        {"", skip, "empty line"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(filterGtin13LineAddingCheckDigit(row.line), row.expected) << row.why;
    EXPECT_EQ(gtin13CheckDigitSymbology().filterLine("590123412345"), QString("5901234123457"));
}

} // namespace
