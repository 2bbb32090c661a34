// Fuzzes the data file reader: any bytes (NUL, invalid UTF-8, CR, LF, CR LF in any mix, long lines) give the
// same lines as a plain in-memory split and decoding, one at a time, and nothing else.
#include "frame/job/data_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "data file: %s\n", what);
        std::abort();
    }
}

// A UTF-16 file (it begins with FF FE or FE FF) as RFC 2781 decodes it, by Qt's converter: every unpaired
// surrogate, and an odd last byte, one U+FFFD each; split as any other file, each line without a leading
// U+FEFF (as QString::fromUtf8 drops it from each line of a UTF-8 file).
std::vector<QString> expectedUtf16Lines(QByteArrayView bytes) {
    const bool little = bytes[0] == '\xFF';
    QStringDecoder decoder(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes.first(bytes.size() & ~qsizetype(1)).sliced(2));
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate())
            ++k;
        else if (text[k].isSurrogate())
            text[k] = QChar::ReplacementCharacter;
    }
    if (bytes.size() % 2)
        text += QChar::ReplacementCharacter;
    std::vector<QString> lines;
    auto add = [&](QString line) {
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        lines.push_back(line);
    };
    qsizetype start = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k] != u'\n' && text[k] != u'\r')
            continue;
        add(text.mid(start, k - start));
        if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n')
            ++k;
        start = k + 1;
    }
    if (start < text.size())
        add(text.mid(start));
    return lines;
}

// Lines end at LF, CR LF or CR; a last line without a line end still counts; a leading BOM is not data.
// The whole file is UTF-16 when it begins with a UTF-16 BOM, UTF-8 when it begins with a BOM or is valid
// UTF-8, else Windows-1252: all judged and decoded by Qt's own converters (ICU's for Windows-1252), not by
// the reader's.
std::vector<QString> expectedLines(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return expectedUtf16Lines(bytes);
    bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    if (utf8) {
        bytes = bytes.sliced(3);
    } else {
        QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = check.decode(bytes);
        utf8 = !check.hasError();
    }
    static QStringDecoder windows1252("windows-1252");
    require(windows1252.isValid(), "Qt has no windows-1252 converter to check against");
    auto decode = [&](QByteArrayView line) {
        return utf8 ? QString::fromUtf8(line) : QString(windows1252.decode(line));
    };
    std::vector<QString> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', start), cr = bytes.indexOf('\r', start);
        if (lf < 0 && cr < 0)
            break;
        qsizetype i = lf < 0 ? cr : cr < 0 ? lf : std::min(lf, cr);
        lines.push_back(decode(bytes.sliced(start, i - start)));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.push_back(decode(bytes.sliced(start)));
    return lines;
}

QString scratchPath() {
    // RAM-backed where there is one: every input is written once.
    const QString dir =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/labels-data-file-fuzz-%2.txt").arg(dir).arg(getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // A first byte of 0xF0 or more puts the rest near the reader's 64 KiB read boundary (up to 16 bytes short
    // of it, after a run of "x" that joins the first line), so line ends and the BOM test straddle a refill.
    // Only then: a 64 KiB line is slow under the sanitizers, and the short inputs are the many.
    QByteArray bytes;
    if (data[0] >= 0xF0)
        bytes.fill('x', 64 * 1024 - (data[0] - 0xF0 + 1));
    bytes.append(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    static const QString path = scratchPath();
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the scratch file");
        require(file.write(bytes) == bytes.size(), "cannot write the scratch file");
    }

    const std::vector<QString> expected = expectedLines(bytes);
    DataFile reader(path);
    size_t n = 0;
    while (const auto line = reader.nextLine()) {
        require(n < expected.size(), "more lines than the file holds");
        require(*line == expected[n], "a line differs from the file's");
        ++n;
    }
    require(n == expected.size(), "fewer lines than the file holds");
    require(!reader.nextLine(), "a line after the end");
    return 0;
}
