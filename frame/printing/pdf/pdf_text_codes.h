// The codes of a text face's glyphs in labelsheet's content streams. A glyph that a printable ASCII
// character is drawn with has that character's byte: the strings read as the label's text and compress as
// well as it does. Any other glyph takes three bytes, a zero and its number: no code is the start of a
// longer one, and as a number each code of three bytes is its glyph's, which MuPDF relies on when it reads
// the text mapping by glyph.
#pragma once

#include <QByteArray>
#include <QRawFont>
#include <cstdint>
#include <vector>

class PdfTextCodes {
public:
    // The characters' glyphs as `raw` maps them: the glyph numbers the content holds.
    explicit PdfTextCodes(const QRawFont& raw);

    // Writes the glyph's code to `out`; returns its length (1 or 3).
    int encode(uint16_t glyph, unsigned char out[3]) const {
        if (glyph < natural_.size() && natural_[glyph] != 0) {
            out[0] = natural_[glyph];
            return 1;
        }
        out[0] = 0;
        out[1] = static_cast<unsigned char>(glyph >> 8);
        out[2] = static_cast<unsigned char>(glyph & 0xFF);
        return 3;
    }
    // The code in hexadecimal, as a CMap writes it: "<41>".
    QByteArray hex(uint16_t glyph) const;
    // The code space of every code above, as a CMap declares it.
    static QByteArray codeSpace();

private:
    std::vector<unsigned char> natural_; // by glyph: its character, 0 for none
};
