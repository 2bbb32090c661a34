// The 43 data characters of Code 39 (ISO/IEC 16388) and their module strings.
#include "code39/code39_pattern.h"

#include <iterator>

namespace {

struct Code39Row {
    char16_t character;
    const char16_t* modules;
};

// Nine elements per character, bar and space alternating (B S B S B S B S B), three of them wide, written at
// a wide-to-narrow ratio of 2:1: narrow bar "1", wide bar "11", narrow space "0", wide space "00". Six narrow
// and three wide elements make 12 modules. The inter-character gap is not here: the renderer adds it. The
// start/stop character "*" is not a data character; the label composition draws it itself.
// clang-format off
constexpr Code39Row kCode39Table[] = {
    // character  modules
    {u'0',        u"101001101101"},
    {u'1',        u"110100101011"},
    {u'2',        u"101100101011"},
    {u'3',        u"110110010101"},
    {u'4',        u"101001101011"},
    {u'5',        u"110100110101"},
    {u'6',        u"101100110101"},
    {u'7',        u"101001011011"},
    {u'8',        u"110100101101"},
    {u'9',        u"101100101101"},
    {u'A',        u"110101001011"},
    {u'B',        u"101101001011"},
    {u'C',        u"110110100101"},
    {u'D',        u"101011001011"},
    {u'E',        u"110101100101"},
    {u'F',        u"101101100101"},
    {u'G',        u"101010011011"},
    {u'H',        u"110101001101"},
    {u'I',        u"101101001101"},
    {u'J',        u"101011001101"},
    {u'K',        u"110101010011"},
    {u'L',        u"101101010011"},
    {u'M',        u"110110101001"},
    {u'N',        u"101011010011"},
    {u'O',        u"110101101001"},
    {u'P',        u"101101101001"},
    {u'Q',        u"101010110011"},
    {u'R',        u"110101011001"},
    {u'S',        u"101101011001"},
    {u'T',        u"101011011001"},
    {u'U',        u"110010101011"},
    {u'V',        u"100110101011"},
    {u'W',        u"110011010101"},
    {u'X',        u"100101101011"},
    {u'Y',        u"110010110101"},
    {u'Z',        u"100110110101"},
    {u'-',        u"100101011011"},
    {u'.',        u"110010101101"},
    {u' ',        u"100110101101"},
    {u'$',        u"100100100101"},
    {u'/',        u"100100101001"},
    {u'+',        u"100101001001"},
    {u'%',        u"101001001001"},
};
// clang-format on

static_assert(std::size(kCode39Table) == 43, "Code 39 has 43 data characters");

// A typing slip in a row is caught here rather than on paper: 12 modules, bars at both ends, unique keys.
constexpr bool rowsWellFormed() {
    for (const Code39Row& row : kCode39Table) {
        int length = 0;
        while (row.modules[length] == u'0' || row.modules[length] == u'1')
            ++length;
        if (length != 12 || row.modules[12] != u'\0' || row.modules[0] != u'1' || row.modules[11] != u'1')
            return false;
        for (const Code39Row& other : kCode39Table) {
            if (&other != &row && other.character == row.character)
                return false;
        }
    }
    return true;
}
static_assert(rowsWellFormed(), "every Code 39 row is 12 modules, begins and ends with a bar, keys unique");

} // namespace

QString Code39Pattern(const QString& character) {
    // Only a text of exactly one character can match a key; compared by character code, no case folding.
    if (character.size() != 1)
        return QString();
    const char16_t code = character.front().unicode();
    for (const Code39Row& row : kCode39Table) {
        if (row.character == code)
            return QString::fromRawData(reinterpret_cast<const QChar*>(row.modules), 12); // static: no copy
    }
    return QString();
}
