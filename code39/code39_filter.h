// Code 39's line filter: what lintra prints of a data line.
#pragma once

#include <QString>
#include <optional>

// The line filter: leading and trailing space characters removed (tabs and other white space kept), each
// character upper-cased on its own; nothing when no character is left.
std::optional<QString> filterCode39Line(const QString& line);
