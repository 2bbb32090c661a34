// GTIN-13 labels: the symbology plug-in of quarnel.
#pragma once

#include "frame/job/symbology.h"
#include "gtin13/gtin13_filter.h"

#include <QString>
#include <optional>

// The modules of every GTIN-13 symbol, first bar to last (ISO/IEC 15420: 3 + 6 x 7 + 5 + 6 x 7 + 3).
inline constexpr int kGtin13SymbolModules = 95;

// Draws one GTIN-13 symbol at (CursorX, CursorY) and prints its 13 characters beneath it.
void composeGtin13Label(const QString& text, LabelContext& ctx);

const Symbology& gtin13Symbology();

const Symbology& gtin13CheckDigitSymbology();
