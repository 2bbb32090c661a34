// The data file as a line source: read as a stream, one line at a time, whatever the file's size.
#include "frame/job/data_file.h"

#include "frame/core/errors.h"
#include "frame/core/regular_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
constexpr qsizetype kChunk = 64 * 1024;
constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");
constexpr QByteArrayView kUtf16LeMark("\xFF\xFE");
constexpr QByteArrayView kUtf16BeMark("\xFE\xFF");

bool isUtf16(DataEncoding e) {
    return e == DataEncoding::Utf16Le || e == DataEncoding::Utf16Be;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Whether bytes, fed in pieces of any size, are well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing beyond U+10FFFF, no sequence cut short at the end).
class Utf8Check {
public:
    void feed(QByteArrayView bytes) {
        for (const char ch : bytes) {
            const auto b = uint8_t(ch);
            if (need_ == 0) {
                if (b < 0x80)
                    continue;
                if (b >= 0xC2 && b <= 0xDF)
                    expect(1, 0x80, 0xBF);
                else if (b == 0xE0)
                    expect(2, 0xA0, 0xBF); // no overlong form
                else if (b == 0xED)
                    expect(2, 0x80, 0x9F); // no surrogate
                else if (b >= 0xE1 && b <= 0xEF)
                    expect(2, 0x80, 0xBF);
                else if (b == 0xF0)
                    expect(3, 0x90, 0xBF); // no overlong form
                else if (b >= 0xF1 && b <= 0xF3)
                    expect(3, 0x80, 0xBF);
                else if (b == 0xF4)
                    expect(3, 0x80, 0x8F); // nothing beyond U+10FFFF
                else
                    valid_ = false;
            } else if (b < low_ || b > high_) {
                valid_ = false;
            } else {
                --need_;
                low_ = 0x80;
                high_ = 0xBF;
            }
            if (!valid_)
                return;
        }
    }
    bool valid() const { return valid_; }
    bool validAtEnd() const { return valid_ && need_ == 0; }

private:
    void expect(int continuationBytes, uint8_t low, uint8_t high) {
        need_ = continuationBytes;
        low_ = low;
        high_ = high;
    }
    bool valid_ = true;
    int need_ = 0;
    uint8_t low_ = 0x80, high_ = 0xBF;
};

// Windows-1252's bytes 0x80 to 0x9F (Microsoft's published table); the five it leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) are the C1 controls of the same value, as Windows itself converts them. The other
// bytes are the code points of their value (ASCII, then Latin-1 from 0xA0).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};
static_assert(std::size(kWindows1252High) == 0xA0 - 0x80);

// Every byte to a descriptor; 0, or the system's error. Qt's own write stops at a short write (a disk that
// fills in the middle of one) and keeps no reason for it.
int writeAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        left -= size_t(n);
    }
    return 0;
}

QString fromWindows1252(const char* bytes, qsizetype size) {
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype k = 0; k < size; ++k) {
        const auto b = uint8_t(bytes[k]);
        out[k] = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

} // namespace

DataFile::DataFile(const QString& path, DataEncoding encoding, bool anyStream)
    : path_(path), file_(path), encoding_(encoding) {
    // Opened without blocking and only as a regular file (standard input may be any stream): a FIFO
    // without a writer would otherwise hang the program before it could say anything.
    const OpenResult opened = openForReading(file_, path, anyStream);
    if (opened.error == ENOENT)
        throw RuntimeError::fileNotFound(path);
    if (opened.error == EISDIR)
        throw RuntimeError::pathFileAccess(path, QStringLiteral("Is a directory"));
    if (opened.error != 0)
        throw RuntimeError::pathFileAccess(path, opened.reason());
    if (encoding_ == DataEncoding::Auto)
        encoding_ = detectEncoding();
}

// Reads the file through before its first line is taken. A regular file is read again from its start; what
// cannot be read twice (standard input, a pipe) goes to a temporary file on the way, read from there after.
DataEncoding DataFile::detectEncoding() {
    const bool sequential = file_.isSequential();
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/labels-data.XXXXXX"));
    auto spoolFailure = [&](int error = 0) {
        return RuntimeError::pathFileAccess(
            path_, QStringLiteral("cannot keep the data in a temporary file: %1")
                       .arg(error ? QString::fromLocal8Bit(std::strerror(error)) : spool.errorString()));
    };
    QByteArray head; // the first bytes read, up to a byte order mark's length
    Utf8Check check;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file_.read(chunk.data(), kChunk);
        if (got < 0)
            throw RuntimeError::pathFileAccess(path_, file_.errorString());
        if (got == 0)
            break;
        const QByteArrayView bytes(chunk.constData(), got);
        if (head.size() < kByteOrderMark.size()) {
            head += bytes.first(std::min<qsizetype>(got, kByteOrderMark.size() - head.size()));
            std::optional<DataEncoding> marked;
            if (head.startsWith(kUtf16LeMark))
                marked = DataEncoding::Utf16Le;
            else if (head.startsWith(kUtf16BeMark))
                marked = DataEncoding::Utf16Be;
            else if (head == kByteOrderMark)
                marked = DataEncoding::Utf8;
            if (marked) {
                // The mark decides: no need to read on.
                if (!sequential) {
                    if (!file_.seek(0))
                        throw RuntimeError::pathFileAccess(path_, file_.errorString());
                    return *marked;
                }
                // What was read so far waits for the line reader: the rest streams on as it comes.
                encoding_ = *marked;
                append(spoolRead(spool));
                append(bytes);
                return *marked;
            }
        }
        if (sequential) {
            if (!spool.isOpen()) {
                if (!spool.open())
                    throw spoolFailure();
                // Nameless from the start: an interrupted run leaves nothing behind.
                spool.setAutoRemove(false);
                ::unlink(QFile::encodeName(spool.fileName()).constData());
            }
            if (const int error = writeAll(spool.handle(), bytes))
                throw spoolFailure(error);
        }
        if (check.valid())
            check.feed(bytes);
        else if (!sequential)
            break; // decided: nothing later makes the file UTF-8 again
    }
    const DataEncoding found = check.validAtEnd() ? DataEncoding::Utf8 : DataEncoding::Windows1252;
    if (!sequential) {
        if (!file_.seek(0))
            throw RuntimeError::pathFileAccess(path_, file_.errorString());
        return found;
    }
    if (!spool.isOpen())
        return found; // the input was empty
    if (!spool.flush())
        throw spoolFailure();
    // The lines come from the temporary file, through a handle of its own.
    const int handle = ::dup(spool.handle());
    file_.close();
    if (handle < 0)
        throw spoolFailure();
    if (!file_.open(handle, QIODevice::ReadOnly | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
        ::close(handle);
        throw spoolFailure();
    }
    if (!file_.seek(0))
        throw spoolFailure();
    return found;
}

// The bytes already written to the temporary file, for the line reader (a short head, in practice).
QByteArray DataFile::spoolRead(QTemporaryFile& spool) {
    if (!spool.isOpen())
        return {};
    spool.seek(0);
    return spool.readAll();
}

// Raw bytes of the file onto the line buffer; UTF-16 becomes UTF-8 on the way. A code unit or a surrogate
// pair may be cut by a read: its first part waits for the next.
void DataFile::append(QByteArrayView raw) {
    if (!isUtf16(encoding_)) {
        buffer_ += raw;
        return;
    }
    const bool little = encoding_ == DataEncoding::Utf16Le;
    qsizetype k = 0;
    while (k < raw.size()) {
        uint8_t first, second;
        if (pendingByte_ >= 0) {
            first = uint8_t(pendingByte_);
            second = uint8_t(raw[k]);
            pendingByte_ = -1;
            k += 1;
        } else if (k + 1 < raw.size()) {
            first = uint8_t(raw[k]);
            second = uint8_t(raw[k + 1]);
            k += 2;
        } else {
            pendingByte_ = uint8_t(raw[k]);
            break;
        }
        const char16_t unit = little ? char16_t(first | second << 8) : char16_t(first << 8 | second);
        if (pendingHigh_ != 0) {
            if (QChar::isLowSurrogate(unit)) {
                appendUtf8(buffer_, QChar::surrogateToUcs4(pendingHigh_, unit));
                pendingHigh_ = 0;
                continue;
            }
            appendUtf8(buffer_, QChar::ReplacementCharacter); // a high half without its low half
            pendingHigh_ = 0;
        }
        if (QChar::isHighSurrogate(unit))
            pendingHigh_ = unit;
        else if (QChar::isLowSurrogate(unit))
            appendUtf8(buffer_, QChar::ReplacementCharacter);
        else
            appendUtf8(buffer_, unit);
    }
}

QString DataFile::decode(const char* bytes, qsizetype size) const {
    return encoding_ == DataEncoding::Windows1252 ? fromWindows1252(bytes, size)
                                                  : QString::fromUtf8(bytes, size);
}

// Reads the next chunk after what is left unconsumed; false at the end of the file.
bool DataFile::fill() {
    if (eof_)
        return false;
    buffer_.remove(0, pos_);
    pos_ = 0;
    const qsizetype kept = buffer_.size();
    if (!isUtf16(encoding_)) {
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
    // Read on until a whole character came (a read may bring half of one), or the end.
    QByteArray raw(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file_.read(raw.data(), kChunk);
        if (got < 0)
            throw RuntimeError::pathFileAccess(path_, file_.errorString());
        if (got == 0) {
            eof_ = true;
            file_.close();
            // What a file cut short leaves: a high half without its low half, an odd byte.
            if (pendingHigh_ != 0)
                appendUtf8(buffer_, QChar::ReplacementCharacter);
            if (pendingByte_ >= 0)
                appendUtf8(buffer_, QChar::ReplacementCharacter);
            pendingByte_ = -1;
            pendingHigh_ = 0;
            return buffer_.size() > kept;
        }
        append(QByteArrayView(raw.constData(), got));
        if (buffer_.size() > kept)
            return true;
    }
}

// How much of a line longer than kMaxLineBytes is kept: never the first part of a UTF-8 sequence.
qsizetype DataFile::cutLength(const char* line) const {
    qsizetype keep = kMaxLineBytes;
    if (encoding_ != DataEncoding::Windows1252)
        for (int back = 0; back < 3 && (uchar(line[keep]) & 0xC0) == 0x80; ++back)
            --keep;
    return keep;
}

// The line that starts at pos_ runs past kMaxLineBytes: its first kMaxLineBytes bytes (not ending inside a
// UTF-8 sequence when read as UTF-8), the rest read past up to its line end.
QString DataFile::cutLine() {
    const qsizetype keep = cutLength(buffer_.constData() + pos_);
    QString line = decode(buffer_.constData() + pos_, keep);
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
                length = cutLength(data + pos_);
                lastCut_ = true;
            }
            QString line = decode(data + pos_, length);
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
            QString line = decode(buffer_.constData() + pos_, buffer_.size() - pos_);
            pos_ = buffer_.size();
            return line;
        }
        scanned = pos_ + offset;
    }
}
