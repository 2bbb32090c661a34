// How labelsheet reads a Code 39 data line: a spreadsheet's text mark taken off, then lintra's filter.
#include "code39/code39_reading.h"

#include "code39/code39_diagnostics.h"
#include "code39/code39_symbology.h"

LineReading readCode39Line(const QString& line) {
    LineReading reading;
    // "'" is outside the Code 39 table: at the front of a line it is the spreadsheet's mark for a cell kept
    // as text, never data that could scan.
    qsizetype first = 0;
    while (first < line.size() && line[first] == u' ')
        ++first;
    QString rest = line;
    if (first < line.size() && line[first] == u'\'') {
        rest = line.mid(first + 1);
        reading.textMarkRemoved = true;
    }
    reading.text = filterCode39Line(rest);
    if (!reading.text) {
        reading.blank = true; // the filter's only rejection
        reading.skipReason = reading.textMarkRemoved
                                 ? QStringLiteral("blank line (a lone ')")
                                 : code39SkipReason(rest).value_or(QStringLiteral("skipped"));
        return reading;
    }
    constexpr qsizetype kCharactersNamed = 10; // per line; the others are counted
    reading.warnings = code39UnencodableCharacters(*reading.text, kCharactersNamed);
    return reading;
}
