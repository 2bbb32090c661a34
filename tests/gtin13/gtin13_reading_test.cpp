// labelsheet's reading of GTIN-13 lines: spreadsheet leftovers, UPC-A, check digits, against published codes.
#include "gtin13/gtin13_reading.h"

#include <gtest/gtest.h>

namespace {

// 4006381333931: the EAN-13 example of GS1's check digit description (check digit 1).
// 036000291452: the UPC-A example printed on every description of UPC-A (check digit 2).
struct Case {
    const char* line;
    Gtin13ReadingOptions options;
    const char* text;   // nullptr: skipped
    const char* reason; // the skip reason, or the one warning ("" for none)
    bool textMark = false, groupSpaces = false;
};

constexpr Gtin13ReadingOptions kPlain{};
constexpr Gtin13ReadingOptions kUpcA{false, true, false};
constexpr Gtin13ReadingOptions kAdding{true, false, false};
constexpr Gtin13ReadingOptions kKeeping{false, false, true};
constexpr Gtin13ReadingOptions kUpcAKeeping{false, true, true};

const Case kCases[] = {
    {"4006381333931", kPlain, "4006381333931", ""},
    {"  4006381333931  ", kPlain, "4006381333931", ""},
    // A spreadsheet's text mark, and the digits as printed under the bars: taken off, then judged.
    {"'4006381333931", kPlain, "4006381333931", "", true},
    {"4 006381 333931", kPlain, "4006381333931", "", false, true},
    {"4006381 333931", kPlain, "4006381333931", "", false, true},
    {"'4  006381  333931 ", kPlain, "4006381333931", "", true, true},
    {"40063 81333931", kPlain, nullptr,
     "spaces inside the number, not between the groups printed under the bars (1, 6 and 6 digits)"},
    {"4,00638E+12", kPlain, nullptr, kScientificNotationReason},
    {"4.00638e+012", kPlain, nullptr, kScientificNotationReason},
    {"'4E+12", kPlain, nullptr, kScientificNotationReason, true},
    {"'", kPlain, nullptr, "blank line (a lone ')", true},
    {"", kPlain, nullptr, "blank line"},
    // A wrong check digit will not scan: skipped, unless asked for as it stands.
    {"4006381333932", kPlain, nullptr, "wrong check digit 2, expected 1"},
    {"4006381333932", kKeeping, "4006381333932", "wrong check digit 2, expected 1 (printed as it stands)"},
    // Twelve digits.
    {"036000291452", kPlain, nullptr, "12 digits, a valid UPC-A code: --upc-a prints it as 0036000291452"},
    {"400638133393", kPlain, nullptr,
     "12 digits, not 13: --add-check-digit reads them as a GTIN-13 without its check digit, --upc-a as a "
     "UPC-A code"},
    {"036000291452", kUpcA, "0036000291452", ""},
    {"0 36000 29145 2", kUpcA, "0036000291452", "", false, true},
    {"036000291453", kUpcA, nullptr, "wrong UPC-A check digit 3, expected 2"},
    {"036000291453", kUpcAKeeping, "0036000291453",
     "wrong UPC-A check digit 3, expected 2 (printed as it stands)"},
    {"4006381333931", kUpcA, "4006381333931", ""},
    {"400638133393", kAdding, "4006381333931", ""},
    {"036000291452", kAdding, "0360002914522",
     "read as a GTIN-13 without its check digit (0360002914522), but it is also a valid UPC-A code "
     "(0036000291452 with --upc-a)"},
    {"40063813339", kUpcA, nullptr, "11 characters after trimming spaces, not 12 or 13"},
    {"400638133393X", kPlain, nullptr, "not a number: character 13 is 'X'"},
    {"4 006381 33393X", kPlain, nullptr, "15 characters after trimming spaces, not 13"},
};

} // namespace

TEST(Gtin13Reading, SpreadsheetLeftoversUpcAAndCheckDigits) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        const LineReading r = readGtin13Line(QString::fromUtf8(c.line), c.options);
        EXPECT_EQ(r.text.value_or(QStringLiteral("(skipped)")),
                  c.text ? QString::fromLatin1(c.text) : QStringLiteral("(skipped)"));
        if (c.text) {
            EXPECT_TRUE(r.skipReason.isEmpty());
            EXPECT_EQ((r.warnings + r.remarks).join(u'|'), QString::fromUtf8(c.reason));
        } else {
            EXPECT_EQ(r.skipReason, QString::fromUtf8(c.reason));
            EXPECT_TRUE(r.warnings.isEmpty());
        }
        EXPECT_EQ(r.textMarkRemoved, c.textMark);
        EXPECT_EQ(r.groupSpacesRemoved, c.groupSpaces);
    }
}
