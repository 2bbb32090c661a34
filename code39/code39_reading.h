// How labelsheet reads a Code 39 data line: a spreadsheet's text mark taken off, then lintra's filter, with
// a warning for each character the table lacks. The window program keeps its own filter.
#pragma once

#include "frame/job/line_reading.h"

#include <QString>

LineReading readCode39Line(const QString& line);
