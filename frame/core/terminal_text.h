// Text for a terminal: data and file names shown with their control characters escaped, and Qt's own
// messages kept off standard error.
#pragma once

#include <QString>

// Every control character (C0, DEL, C1) as an escape: "\0", "\t", "\x1b", "\x85"; a backslash stays as it
// is. A data line or a file name can then neither move the cursor, clear the screen, nor cut the message.
QString escapeControls(const QString& text);

// Qt's debug, info and warning messages ("OpenType support missing", "QPainter::end: Painter not active")
// are dropped: standard error carries the program's own messages only. Critical ones are shown escaped,
// prefixed "PROGRAM: Qt: "; fatal ones still end the program as Qt ends it.
void installProgramMessageHandler(const QString& programName);
