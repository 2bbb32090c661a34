// GTIN-13 labels: the symbology plug-in of quarnel.
#pragma once

#include "frame/job/symbology.h"

#include <QString>
#include <optional>

// The line filter: spaces (only spaces) trimmed from both ends, then exactly 13 ASCII digits, or nothing.
// The check digit is not verified: a wrong one is printed as it stands.
std::optional<QString> filterGtin13Line(const QString& line);

// The modules of every GTIN-13 symbol, first bar to last (ISO/IEC 15420: 3 + 6 x 7 + 5 + 6 x 7 + 3).
inline constexpr int kGtin13SymbolModules = 95;

// Draws one GTIN-13 symbol at (CursorX, CursorY) and prints its 13 characters beneath it.
void composeGtin13Label(const QString& text, LabelContext& ctx);

const Symbology& gtin13Symbology();

// labelsheet --add-check-digit: the same filter, but a line of 12 ASCII digits (spaces trimmed) gets its GS1
// check digit appended and prints as 13; a 13-digit line prints as it stands.
std::optional<QString> filterGtin13LineAddingCheckDigit(const QString& line);
const Symbology& gtin13CheckDigitSymbology();
