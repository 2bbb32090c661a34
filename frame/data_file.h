// The data file as a line source: read as a stream, one line at a time, whatever the file's size.
#pragma once

#include "frame/line_source.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Lines end at LF, CR LF or CR; a leading UTF-8 byte order mark is not data. Bytes are decoded with the
// locale's 8-bit encoding; bytes that do not decode become replacement characters. A line holds at most
// kMaxLineBytes bytes: the rest of a longer one is read past and dropped, so memory stays flat on any input
// (a line without an end, such as /dev/zero, included).
inline constexpr qsizetype kMaxLineBytes = 4 * 1024 * 1024;

class DataFile final : public LineSource {
public:
    // Opens the file: a missing one raises File not found; a folder, a link loop, an unreadable file or one
    // that is not a regular file (unless anyStream: standard input) raises Path/File access error.
    explicit DataFile(const QString& path, bool anyStream = false);
    std::optional<QString> nextLine() override;
    bool lastLineCut() const override { return lastCut_; }

private:
    bool fill();
    QString cutLine();

    QString path_;
    QFile file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool atStart_ = true;
    bool eof_ = false;
    bool lastCut_ = false;
};
