// Control characters in messages: every one escaped, everything else as it is.
#include "frame/core/terminal_text.h"

#include <gtest/gtest.h>

TEST(TerminalText, EveryControlCharacterIsEscaped) {
    // C0 (U+0000..U+001F), DEL and C1 (U+0080..U+009F) are the controls of ECMA-48; the rest is text.
    struct Case {
        QString text;
        QString shown;
    } cases[] = {
        {"AB\x1b[2JCD", "AB\\x1b[2JCD"},
        {QString("AB") + QChar(0) + "CD", "AB\\0CD"},
        {"a\tb\r\n", "a\\tb\\x0d\\x0a"},
        {QString("x") + QChar(0x7f) + QChar(0x85) + QChar(0x9f) + QChar(0xa0),
         QString("x\\x7f\\x85\\x9f") + QChar(0xa0)},
        {QString::fromUtf8("C:\\dir\\é ש"), QString::fromUtf8("C:\\dir\\é ש")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeControls(c.text), c.shown) << c.shown.toStdString();
}
