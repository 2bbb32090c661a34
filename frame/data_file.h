// The data file as a line source: read as a stream, one line at a time, whatever the file's size.
#pragma once

#include "frame/line_source.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Lines end at LF, CR LF or CR; a leading UTF-8 byte order mark is not data. Bytes are decoded with the
// locale's 8-bit encoding; bytes that do not decode become replacement characters.
class DataFile final : public LineSource {
public:
    // Opens the file: a missing one raises File not found, an unreadable one Path/File access error.
    explicit DataFile(const QString& path);
    std::optional<QString> nextLine() override;

private:
    bool fill();

    QString path_;
    QFile file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool atStart_ = true;
    bool eof_ = false;
};
