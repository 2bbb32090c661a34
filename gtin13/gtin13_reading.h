// How labelsheet reads a GTIN-13 data line: spreadsheet leftovers taken off, UPC-A codes, check digits
// verified. The window programs keep their own filter.
#pragma once

#include "frame/job/line_reading.h"

#include <QString>

struct Gtin13ReadingOptions {
    bool addCheckDigit = false;        // 12 digits: a GTIN-13 without its check digit
    bool upcA = false;                 // 12 digits: a UPC-A code, printed as the GTIN-13 with a leading 0
    bool keepWrongCheckDigits = false; // print a wrong check digit as it stands (for scanner tests)
};

LineReading readGtin13Line(const QString& line, const Gtin13ReadingOptions& options);

// What the spreadsheet made of a number it showed in scientific notation ("4,00638E+12"): a message for a
// skipped line.
inline constexpr const char* kScientificNotationReason =
    "the spreadsheet turned the number into scientific notation and lost its digits: format the column as "
    "text before the export";
