// Text for a terminal: data and file names shown with their control characters escaped, and Qt's own
// messages kept off standard error.
#pragma once

#include <QString>

// Every control character (C0, DEL, C1) as an escape: "\0", "\t", "\x1b", "\x85"; a backslash stays as it
// is. A data line or a file name can then neither move the cursor, clear the screen, nor cut the message.
QString escapeControls(const QString& text);

// How many code units the character at `k` takes, as the compositions count characters: a surrogate pair is
// one character of two; anything else, an unpaired half too, one of one.
qsizetype characterUnitsAt(QStringView text, qsizetype k);

// One character of a data line (one or two code units) named for a message, with its code point, so that
// one no terminal shows is still identifiable: "'\u00C9' (U+00C9)", "'\t' (U+0009)"; an unpaired surrogate
// half is shown as the replacement character.
QString characterForMessage(QStringView character);

// Qt's debug, info and warning messages ("OpenType support missing", "QPainter::end: Painter not active")
// are dropped: standard error carries the program's own messages only. Critical ones are shown escaped,
// prefixed "PROGRAM: Qt: "; fatal ones still end the program as Qt ends it.
void installProgramMessageHandler(const QString& programName);
