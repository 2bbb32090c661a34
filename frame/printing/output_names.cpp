// The names of a run's numbered files.
#include "frame/printing/output_names.h"

#include "frame/core/errors.h"

#include <QString>

QByteArray pngPageName(const QByteArray& requested, int page) {
    // Only the last dot splits the name: "a.b.png" gives "a.b-3.png" for page 3.
    const qsizetype dot = requested.lastIndexOf('.');
    return requested.left(dot) + '-' + QByteArray::number(page) + requested.mid(dot);
}

QByteArray partName(const QByteArray& requested, int part) {
    const qsizetype dot = requested.lastIndexOf('.');
    // Padding never cuts digits: 12 becomes "0012", but 10000 would keep five and sort before
    // "9999".
    return requested.left(dot) + '-' + QByteArray::number(part).rightJustified(4, '0') + requested.mid(dot);
}

void requirePartNumber(int part, const char* what) {
    // Part 9999 still passes; 10000, the first with five digits, throws.
    if (part > kMaxParts)
        throw RuntimeError::printer(QStringLiteral("more than %1 %2: give more pages to each")
                                        .arg(kMaxParts)
                                        .arg(QLatin1String(what)));
}
