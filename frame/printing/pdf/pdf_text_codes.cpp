// The codes of a text face's glyphs in labelsheet's content streams.
#include "frame/printing/pdf/pdf_text_codes.h"

#include <QString>

PdfTextCodes::PdfTextCodes(const QRawFont& raw) {
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        ascii += QChar(c);
    const QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(ascii) : QList<quint32>();
    if (glyphs.size() != ascii.size())
        return;
    for (qsizetype k = 0; k < glyphs.size(); ++k) {
        const quint32 g = glyphs[k];
        if (g == 0 || g > 0xFFFF)
            continue; // the missing-character glyph keeps a code of its own
        if (g >= natural_.size())
            natural_.resize(g + 1, 0);
        // Two characters drawn alike (a font may draw '-' as it draws another): the first keeps the glyph.
        if (natural_[g] == 0)
            natural_[g] = static_cast<unsigned char>(ascii[k].unicode());
    }
}

QByteArray PdfTextCodes::hex(uint16_t glyph) const {
    unsigned char code[3];
    const int n = encode(glyph, code);
    QByteArray out = "<";
    out += QByteArray(reinterpret_cast<const char*>(code), n).toHex().toUpper();
    return out + '>';
}

QByteArray PdfTextCodes::codeSpace() {
    return "2 begincodespacerange\n<01><7F>\n<000000><00FFFF>\nendcodespacerange\n";
}
