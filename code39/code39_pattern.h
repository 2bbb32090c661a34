// The Code 39 character table: one data character in, its 12-module string out.
#pragma once

#include <QString>

// The module string ("1" bar, "0" space) of one Code 39 data character, or the empty text for anything that
// is not exactly one of the 43 data characters. Case-sensitive, no trimming; "*" is not a data character.
QString Code39Pattern(const QString& character);
