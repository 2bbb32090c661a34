// Code 39 labels: the symbology plug-in of lintra.
#pragma once

#include "frame/job/symbology.h"

#include <QString>
#include <optional>

const Symbology& code39Symbology();

// The line filter: leading and trailing space characters removed (tabs and other white space kept), each
// character upper-cased on its own; nothing when no character is left.
std::optional<QString> filterCode39Line(const QString& line);

// Draws one label at (CursorX, CursorY): start, one symbol character per character, stop, blank blocks up to
// 14 characters, and the text 1 mm below the bars.
void composeCode39Label(const QString& text, LabelContext& ctx);
