// Code 39 labels: the symbology plug-in of lintra.
#pragma once

#include "frame/symbology.h"

#include <QString>
#include <optional>

const Symbology& code39Symbology();

// The line filter: leading and trailing space characters removed (tabs and other white space kept), each
// character upper-cased on its own; nothing when no character is left.
std::optional<QString> filterCode39Line(const QString& line);
