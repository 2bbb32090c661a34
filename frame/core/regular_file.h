// Opening a file to read that must be a regular file: never waits on a FIFO without a writer, and tells
// a folder, a device or a link loop apart with the system's reason.
#pragma once

#include <QFile>
#include <QString>

// How an open for reading went; `error` is 0 on success, else an errno value (EISDIR for a folder).
struct OpenResult {
    int error = 0;
    QString reason() const; // the system's text, or "not a regular file" for a FIFO, device or socket
};

// Opens `path` into `file` for reading. Opened without blocking, so a FIFO never hangs the program; only a
// regular file is accepted (anyStream also accepts a pipe, terminal or device: standard input).
OpenResult openForReading(QFile& file, const QString& path, bool anyStream = false);
