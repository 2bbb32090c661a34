// The data file as a line source: read as a stream, one line at a time, whatever the file's size.
#pragma once

#include "frame/job/line_source.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class QTemporaryFile;

// How a data file's bytes become text. Auto: UTF-16 in its byte order when the file begins with a UTF-16
// byte order mark (FF FE or FE FF), UTF-8 when the whole file is valid UTF-8 or begins with the UTF-8 mark,
// else Windows-1252 (the code page of files written on Windows), decided for the whole file before its first
// line is read.
enum class DataEncoding { Auto, Utf8, Windows1252, Utf16Le, Utf16Be };

// Lines end at LF, CR LF or CR; a leading byte order mark is not data. Under UTF-8, bytes that do not decode
// become replacement characters; under Windows-1252 every byte is a character; under UTF-16 an unpaired
// surrogate, and an odd byte at the end of the file, become one replacement character each. A line holds at
// most kMaxLineBytes bytes (of UTF-8, for UTF-16 files): the rest of a longer one is read past and dropped,
// so memory stays flat on any input (a line without an end, such as /dev/zero, included).
inline constexpr qsizetype kMaxLineBytes = 4 * 1024 * 1024;

class DataFile final : public LineSource {
public:
    // Opens the file: a missing one raises File not found; a folder, a link loop, an unreadable file or one
    // that is not a regular file (unless anyStream: standard input) raises Path/File access error. Auto
    // reads a regular file through once to decide; standard input or a pipe is kept in a temporary file
    // meanwhile (unless it begins with a byte order mark).
    explicit DataFile(const QString& path, DataEncoding encoding = DataEncoding::Auto,
                      bool anyStream = false);
    std::optional<QString> nextLine() override;
    bool lastLineCut() const override { return lastCut_; }
    // The encoding the lines are decoded with: never Auto once the file is open.
    DataEncoding encoding() const { return encoding_; }

private:
    bool fill();
    QString cutLine();
    qsizetype cutLength(const char* line) const;
    DataEncoding detectEncoding();
    static QByteArray spoolRead(QTemporaryFile& spool);
    QString decode(const char* bytes, qsizetype size) const;
    void append(QByteArrayView raw);

    QString path_;
    QFile file_;
    DataEncoding encoding_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool atStart_ = true;
    bool eof_ = false;
    bool lastCut_ = false;
    // UTF-16 files are turned into UTF-8 as they are read, so lines are cut as in any other file.
    char16_t pendingHigh_ = 0; // a high surrogate waiting for its low half
    int pendingByte_ = -1;     // the first byte of a code unit cut by a read
};
