// GTIN-13 as ISO/IEC 15420 describes it, by element widths and not from the program's tables: the independent
// side that the tests compare our symbols with.
#pragma once

#include <QString>
#include <string>

namespace gtin13standard {

// Element widths of each digit in the left half's odd set, space first.
inline constexpr const char* kOddWidths[10] = {"3211", "2221", "2122", "1411", "1132",
                                               "1231", "1114", "1312", "1213", "3112"};
// The leading digit as a mask of the left-half positions that take the even set (most significant bit = first
// left-half digit).
inline constexpr int kEvenMask[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

// Modules of a digit's widths: the even set is the odd widths reversed, the right half starts with a bar.
inline QString digitModules(int digit, bool barFirst, bool reverse) {
    std::string w = kOddWidths[digit];
    if (reverse)
        w = std::string(w.rbegin(), w.rend());
    QString out;
    bool bar = barFirst;
    for (char n : w) {
        out += QString(n - '0', bar ? u'1' : u'0');
        bar = !bar;
    }
    return out;
}

// The 95 modules of a 13-digit code.
inline QString symbolModules(const QString& code) {
    const int lead = code[0].digitValue();
    QString out = "101";
    for (int i = 1; i <= 6; ++i)
        out += digitModules(code[i].digitValue(), false, (kEvenMask[lead] >> (6 - i)) & 1);
    out += "01010";
    for (int i = 7; i <= 12; ++i)
        out += digitModules(code[i].digitValue(), true, false);
    out += "101";
    return out;
}

} // namespace gtin13standard
