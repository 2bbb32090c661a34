// The data file as a line source: read as a stream, one line at a time, whatever the file's size.
#include "frame/data_file.h"

#include "frame/errors.h"

#include "frame/regular_file.h"

#include <cerrno>

namespace {
constexpr qsizetype kChunk = 64 * 1024;
}

DataFile::DataFile(const QString& path, bool anyStream) : path_(path), file_(path) {
    // Opened without blocking and only as a regular file (standard input may be any stream): a FIFO
    // without a writer would otherwise hang the program before it could say anything.
    const OpenResult opened = openForReading(file_, path, anyStream);
    if (opened.error == ENOENT)
        throw RuntimeError::fileNotFound(path);
    if (opened.error == EISDIR)
        throw RuntimeError::pathFileAccess(path, QStringLiteral("Is a directory"));
    if (opened.error != 0)
        throw RuntimeError::pathFileAccess(path, opened.reason());
}

// Reads the next chunk after what is left unconsumed; false at the end of the file.
bool DataFile::fill() {
    if (eof_)
        return false;
    buffer_.remove(0, pos_);
    pos_ = 0;
    const qsizetype kept = buffer_.size();
    buffer_.resize(kept + kChunk);
    const qint64 got = file_.read(buffer_.data() + kept, kChunk);
    if (got < 0)
        throw RuntimeError::pathFileAccess(path_, file_.errorString());
    buffer_.resize(kept + got);
    if (got == 0) {
        eof_ = true;
        file_.close();
    }
    return got > 0;
}

// The line that starts at pos_ runs past kMaxLineBytes: its first kMaxLineBytes bytes (not ending inside a
// UTF-8 sequence), the rest read past up to its line end.
QString DataFile::cutLine() {
    qsizetype keep = kMaxLineBytes;
    for (int back = 0; back < 3 && (uchar(buffer_[pos_ + keep]) & 0xC0) == 0x80; ++back)
        --keep;
    QString line = QString::fromLocal8Bit(buffer_.constData() + pos_, keep);
    lastCut_ = true;
    pos_ = buffer_.size();
    for (;;) {
        if (pos_ >= buffer_.size() && !fill())
            return line;
        const char* data = buffer_.constData();
        qsizetype end = pos_;
        while (end < buffer_.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        if (end == buffer_.size()) {
            pos_ = end;
            continue;
        }
        pos_ = end + 1;
        if (data[end] == '\r') {
            // CR LF may straddle two reads.
            if (pos_ >= buffer_.size() && !fill())
                return line;
            if (buffer_[pos_] == '\n')
                ++pos_;
        }
        return line;
    }
}

std::optional<QString> DataFile::nextLine() {
    lastCut_ = false;
    if (atStart_) {
        atStart_ = false;
        while (buffer_.size() < 3 && fill()) {
        }
        if (buffer_.startsWith("\xEF\xBB\xBF"))
            pos_ = 3;
    }
    qsizetype scanned = pos_;
    for (;;) {
        const char* data = buffer_.constData();
        const qsizetype size = buffer_.size();
        qsizetype end = scanned;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        if (end < size) {
            // A CR at the end of the buffer may be the first half of CR LF: read on before deciding.
            if (data[end] == '\r' && end + 1 == size && !eof_) {
                const qsizetype offset = end - pos_;
                fill();
                scanned = pos_ + offset;
                continue;
            }
            qsizetype length = end - pos_;
            if (length > kMaxLineBytes) {
                length = kMaxLineBytes;
                for (int back = 0; back < 3 && (uchar(data[pos_ + length]) & 0xC0) == 0x80; ++back)
                    --length;
                lastCut_ = true;
            }
            QString line = QString::fromLocal8Bit(data + pos_, length);
            qsizetype next = end + 1;
            if (data[end] == '\r' && next < size && data[next] == '\n')
                ++next;
            pos_ = next;
            return line;
        }
        const qsizetype offset = end - pos_;
        if (offset > kMaxLineBytes)
            return cutLine();
        if (!fill()) {
            if (pos_ >= buffer_.size())
                return std::nullopt;
            // The last line has no line end.
            QString line = QString::fromLocal8Bit(buffer_.constData() + pos_, buffer_.size() - pos_);
            pos_ = buffer_.size();
            return line;
        }
        scanned = pos_ + offset;
    }
}
