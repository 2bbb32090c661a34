// Code 39 labels: the symbology plug-in of lintra.
#pragma once

#include "code39/code39_filter.h"
#include "frame/job/symbology.h"

#include <QString>
#include <optional>

const Symbology& code39Symbology();

// The modules from the start character's first bar to the stop character's last, as the composition draws
// `text` (a character the table lacks takes one module): 13 a character, start and stop included, less the
// gap after the stop.
int code39SymbolModules(const QString& text);

// Draws one label at (CursorX, CursorY): start, one symbol character per character, stop, blank blocks up to
// 14 characters, and the text 1 mm below the bars.
void composeCode39Label(const QString& text, LabelContext& ctx);
