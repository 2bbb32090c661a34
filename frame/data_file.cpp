// The data file as a line source: read as a stream, one line at a time, whatever the file's size.
#include "frame/data_file.h"

#include "frame/errors.h"

#include <QFileInfo>

namespace {
constexpr qsizetype kChunk = 64 * 1024;
}

DataFile::DataFile(const QString& path) : path_(path), file_(path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw RuntimeError::fileNotFound(path);
    if (info.isDir())
        throw RuntimeError::pathFileAccess(path, QStringLiteral("Is a directory"));
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw RuntimeError::pathFileAccess(path, file_.errorString());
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

std::optional<QString> DataFile::nextLine() {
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
            QString line = QString::fromLocal8Bit(data + pos_, end - pos_);
            qsizetype next = end + 1;
            if (data[end] == '\r' && next < size && data[next] == '\n')
                ++next;
            pos_ = next;
            return line;
        }
        const qsizetype offset = end - pos_;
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
