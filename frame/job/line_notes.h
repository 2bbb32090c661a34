// The notes of a data line: why it prints no label, or what a printed one will not do at a scanner.
#pragma once

#include "frame/job/symbology.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// A skipped line, or an accepted one that will not scan as it stands.
struct LineNote {
    int64_t lineNumber;
    QString line;
    QString message;
    bool warning;       // printed all the same
    bool blank = false; // a skipped line that held nothing to print
    bool sound = false; // a warning about a label that prints and scans as read
};

// The notes of one line as the symbology reads it: its skip reason, or warnings for an accepted one.
std::vector<LineNote> notesForLine(const Symbology& symbology, int64_t lineNumber, const QString& line,
                                   const std::optional<QString>& text);
// The same from the line's reading, read once.
std::vector<LineNote> notesForLine(const LineReading& reading, int64_t lineNumber, const QString& line,
                                   const std::optional<QString>& text);
