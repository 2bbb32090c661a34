// The characters that a toolkit's text layout or a terminal would act on instead of showing.
#pragma once

// C0, DEL and C1: a tab would jump to a tab stop, an escape would steer a terminal. The surfaces print each
// as the font's own glyph for it or a space; messages show them escaped.
inline bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}
