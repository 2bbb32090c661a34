// labelsheet's reading of Code 39 lines: the spreadsheet's text mark, lintra's filter and its warnings.
#include "code39/code39_reading.h"

#include <gtest/gtest.h>

TEST(Code39Reading, TextMarkTakenOffBeforeTheFilter) {
    struct Case {
        const char* line;
        const char* text; // nullptr: skipped
        const char* note; // the skip reason, or the warnings joined by '|'
        bool textMark;
    } cases[] = {
        {"abc-12", "ABC-12", "", false},
        {"'abc-12", "ABC-12", "", true},
        {"  'SKU 7 ", "SKU 7", "", true},
        {"A'B", "A'B", "character 2 ''' (U+0027) is not in the Code 39 table (drawn as a blank module)",
         false},
        {"'", nullptr, "blank line (a lone ')", true},
        {"   ", nullptr, "blank line (spaces only)", false},
        {"", nullptr, "empty line", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const LineReading r = readCode39Line(QString::fromUtf8(c.line));
        EXPECT_EQ(r.text.value_or(QStringLiteral("(skipped)")),
                  c.text ? QString::fromUtf8(c.text) : QStringLiteral("(skipped)"));
        EXPECT_EQ(c.text ? r.warnings.join(u'|') : r.skipReason, QString::fromUtf8(c.note));
        EXPECT_EQ(r.textMarkRemoved, c.textMark);
    }
}
