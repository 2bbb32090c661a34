// Code 39 as ISO/IEC 16388 describes it, typed from the standard's character table and not from the
// program's: the independent side that the tests compare our symbols with.
#pragma once

#include <QChar>
#include <QString>

namespace code39standard {

// Nine element widths, left to right, bar and space alternating (B S B S B S B S B): "n" narrow, "w" wide.
struct ElementRow {
    char16_t character;
    const char* elements;
};
inline constexpr const char* kStartStopElements = "nwnnwnwnn"; // "*"
inline constexpr ElementRow kDataElements[] = {
    {u'0', "nnnwwnwnn"}, {u'1', "wnnwnnnnw"}, {u'2', "nnwwnnnnw"}, {u'3', "wnwwnnnnn"}, {u'4', "nnnwwnnnw"},
    {u'5', "wnnwwnnnn"}, {u'6', "nnwwwnnnn"}, {u'7', "nnnwnnwnw"}, {u'8', "wnnwnnwnn"}, {u'9', "nnwwnnwnn"},
    {u'A', "wnnnnwnnw"}, {u'B', "nnwnnwnnw"}, {u'C', "wnwnnwnnn"}, {u'D', "nnnnwwnnw"}, {u'E', "wnnnwwnnn"},
    {u'F', "nnwnwwnnn"}, {u'G', "nnnnnwwnw"}, {u'H', "wnnnnwwnn"}, {u'I', "nnwnnwwnn"}, {u'J', "nnnnwwwnn"},
    {u'K', "wnnnnnnww"}, {u'L', "nnwnnnnww"}, {u'M', "wnwnnnnwn"}, {u'N', "nnnnwnnww"}, {u'O', "wnnnwnnwn"},
    {u'P', "nnwnwnnwn"}, {u'Q', "nnnnnnwww"}, {u'R', "wnnnnnwwn"}, {u'S', "nnwnnnwwn"}, {u'T', "nnnnwnwwn"},
    {u'U', "wwnnnnnnw"}, {u'V', "nwwnnnnnw"}, {u'W', "wwwnnnnnn"}, {u'X', "nwnnwnnnw"}, {u'Y', "wwnnwnnnn"},
    {u'Z', "nwwnwnnnn"}, {u'-', "nwnnnnwnw"}, {u'.', "wwnnnnwnn"}, {u' ', "nwwnnnwnn"}, {u'$', "nwnwnwnnn"},
    {u'/', "nwnwnnnwn"}, {u'+', "nwnnnwnwn"}, {u'%', "nnnwnwnwn"},
};

// The elements of a data character, or nullptr outside the 43.
inline const char* dataElements(QChar c) {
    for (const ElementRow& row : kDataElements)
        if (QChar(row.character) == c)
            return row.elements;
    return nullptr;
}

// Elements at 2:1: a narrow bar "1", a wide bar "11", a narrow space "0", a wide space "00".
inline QString expandAtTwoToOne(const char* elements) {
    QString modules;
    for (int i = 0; elements[i] != '\0'; ++i) {
        const QChar module = (i % 2 == 0) ? u'1' : u'0';
        modules += module;
        if (elements[i] == 'w')
            modules += module;
    }
    return modules;
}

} // namespace code39standard
