// GTIN-13's line filters: what quarnel prints of a data line, and labelsheet's with --add-check-digit.
#pragma once

#include <QString>
#include <optional>

// The characters of every GTIN-13 line the filters accept.
inline constexpr qsizetype kGtin13Length = 13;

// The line filter: spaces (only spaces) trimmed from both ends, then exactly 13 ASCII digits, or nothing.
// The check digit is not verified: a wrong one is printed as it stands.
std::optional<QString> filterGtin13Line(const QString& line);

// labelsheet --add-check-digit: the same filter, but a line of 12 ASCII digits (spaces trimmed) gets its GS1
// check digit appended and prints as 13; a 13-digit line prints as it stands.
std::optional<QString> filterGtin13LineAddingCheckDigit(const QString& line);
