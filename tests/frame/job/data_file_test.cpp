// The data file read as a stream: line ends, byte order mark, UTF-8 or Windows-1252, missing and unreadable
// files.
#include "frame/core/errors.h"
#include "frame/job/data_file.h"
#include "support/child_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath("data.txt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

QStringList readAll(const QString& path) {
    DataFile file(path);
    QStringList lines;
    while (std::optional<QString> line = file.nextLine())
        lines << *line;
    return lines;
}

TEST(DataFile, LineEndsAndByteOrderMark) {
    const QString big(70000, u'x');
    const QString edge(
        65535, u'y'); // its CR is the last byte of the first 64 KiB read, its LF the first of the next
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR alone", "a\rb\r", {"a", "b"}},
        {"mixed, blank line, no final line end", "a\r\n\nb\rc", {"a", "", "b", "c"}},
        {"CR CR LF is a blank line", "a\r\r\nb", {"a", "", "b"}},
        {"lone line end", "\r\n", {""}},
        {"spaces kept for the filter", "  a b  \n", {"  a b  "}},
        {"leading byte order mark is not data",
         "\xEF\xBB\xBF"
         "4006381333931\r\n",
         {"4006381333931"}},
        {"byte order mark alone", "\xEF\xBB\xBF", {}},
        {"a mark starting a later line (files joined) is dropped too",
         "a\n\xEF\xBB\xBF"
         "b",
         {"a", "b"}},
        {"a mark inside a line is kept",
         "a\xEF\xBB\xBF"
         "b",
         {"a" + QString(QChar(0xFEFF)) + "b"}},
        {"UTF-8 text", "caf\xC3\xA9\n", {QString::fromUtf8("caf\xC3\xA9")}},
        {"line longer than a read", big.toLatin1() + "\nz", {big, "z"}},
        {"CR LF split between two reads", edge.toLatin1() + "\r\nz", {edge, "z"}},
        {"CR at the end of a read, then a line", edge.toLatin1() + "\rz", {edge, "z"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(writeFile(dir, c.bytes)), c.lines);
    }
}

QStringList readAll(DataFile& file) {
    QStringList lines;
    while (std::optional<QString> line = file.nextLine())
        lines << *line;
    return lines;
}

TEST(DataFile, Utf8WhenTheWholeFileIsValidUtf8ElseWindows1252) {
    using E = DataEncoding;
    const QString x65535(65535, u'x');
    const QString eAcute = QStringLiteral("\u00C9");
    struct Case {
        const char* name;
        E asked;
        QByteArray bytes;
        QStringList lines;
        E used;
    };
    const Case cases[] = {
        {"a file written on Windows", E::Auto, "CAF\xC9 1\r\n", {"CAF" + eAcute + " 1"}, E::Windows1252},
        {"the same text in UTF-8", E::Auto, "CAF\xC3\x89 1\r\n", {"CAF" + eAcute + " 1"}, E::Utf8},
        {"ASCII alone", E::Auto, "A\nB\n", {"A", "B"}, E::Utf8},
        {"empty", E::Auto, "", {}, E::Utf8},
        // One byte that is not UTF-8 decides for every line, also for those before it.
        {"valid UTF-8 before a Windows byte",
         E::Auto,
         "\xC3\x89\n\xC9\n",
         {QStringLiteral("\u00C3\u2030"), eAcute},
         E::Windows1252},
        {"a Windows byte after the first 64 KiB",
         E::Auto,
         "\xC3\x89\n" + x65535.toLatin1() + "\xC9",
         {QStringLiteral("\u00C3\u2030"), x65535 + eAcute},
         E::Windows1252},
        {"a UTF-8 character across the first 64 KiB read",
         E::Auto,
         x65535.toLatin1() + "\xC3\x89",
         {x65535 + eAcute},
         E::Utf8},
        {"four-byte UTF-8", E::Auto, "\xF0\x9F\x98\x80", {QString::fromUcs4(U"\U0001F600")}, E::Utf8},
        // Forms RFC 3629 forbids are no UTF-8: read as Windows-1252.
        {"overlong NUL", E::Auto, "\xC0\x80", {QStringLiteral("\u00C0\u20AC")}, E::Windows1252},
        {"surrogate", E::Auto, "\xED\xA0\x80", {QStringLiteral("\u00ED\u00A0\u20AC")}, E::Windows1252},
        {"beyond U+10FFFF",
         E::Auto,
         "\xF4\x90\x80\x80",
         {QStringLiteral("\u00F4\u0090\u20AC\u20AC")},
         E::Windows1252},
        {"sequence cut short at the end",
         E::Auto,
         "A\xE2\x82",
         {QStringLiteral("A\u00E2\u201A")},
         E::Windows1252},
        // A byte order mark means UTF-8, and is not data.
        {"byte order mark, then a Windows byte",
         E::Auto,
         "\xEF\xBB\xBF\xC9\n",
         {QString(QChar::ReplacementCharacter)},
         E::Utf8},
        // Asked for: no reading ahead, and the bytes decode as asked.
        {"UTF-8 asked for", E::Utf8, "CAF\xC9\n", {"CAF" + QString(QChar::ReplacementCharacter)}, E::Utf8},
        {"Windows-1252 asked for",
         E::Windows1252,
         "\xC3\x89\n",
         {QStringLiteral("\u00C3\u2030")},
         E::Windows1252},
        {"Windows-1252 asked for, byte order mark",
         E::Windows1252,
         "\xEF\xBB\xBF"
         "A",
         {"A"},
         E::Windows1252},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFile file(writeFile(dir, c.bytes), c.asked);
        EXPECT_EQ(file.encoding(), c.used);
        EXPECT_EQ(readAll(file), c.lines);
    }
}

// Bytes written out by hand from the UTF-16 form (RFC 2781): U+1D11E is the pair D834 DD1E.
TEST(DataFile, Utf16WhenTheFileBeginsWithItsByteOrderMark) {
    using E = DataEncoding;
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    const QString bad(QChar::ReplacementCharacter);
    // 32766 code units after the mark end the first 64 KiB read: the pair after them is cut between two.
    QByteArray acrossRead = QByteArray("\xFF\xFE") + QByteArray(32766 * 2, 'x');
    for (qsizetype k = 3; k < acrossRead.size(); k += 2)
        acrossRead[k] = 0;
    acrossRead += QByteArray("\x34\xD8\x1E\xDD", 4);
    struct Case {
        const char* name;
        E asked;
        QByteArray bytes;
        QStringList lines;
        E used;
    };
    const Case cases[] = {
        {"Notepad's \"Unicode\": little-endian, CR LF",
         E::Auto,
         QByteArray("\xFF\xFEH\0I\0\r\0\n\0B\0", 12),
         {"HI", "B"},
         E::Utf16Le},
        {"big-endian, LF", E::Auto, QByteArray("\xFE\xFF\0H\0I\0\n", 8), {"HI"}, E::Utf16Be},
        {"a surrogate pair is one character",
         E::Auto,
         QByteArray("\xFF\xFE\x34\xD8\x1E\xDD", 6),
         {clef},
         E::Utf16Le},
        {"a 0A or 0D byte inside a character ends no line",
         E::Auto,
         QByteArray("\xFF\xFE\x0A\x01\x0D\x01", 6),
         {QStringLiteral("\u010A\u010D")},
         E::Utf16Le},
        {"NUL characters are kept",
         E::Auto,
         QByteArray("\xFF\xFE\0\0A\0", 6),
         {QString(QChar(0)) + "A"},
         E::Utf16Le},
        {"the mark alone", E::Auto, "\xFF\xFE", {}, E::Utf16Le},
        // What no UTF-16 writer makes: one replacement character each, the rest of the line kept.
        {"a high half without its low half",
         E::Auto,
         QByteArray("\xFF\xFE\x34\xD8\x41\0", 6),
         {bad + "A"},
         E::Utf16Le},
        {"a low half alone", E::Auto, QByteArray("\xFE\xFF\xDD\x1E\0A", 6), {bad + "A"}, E::Utf16Be},
        {"an odd byte at the end",
         E::Auto,
         QByteArray("\xFF\xFE"
                    "A\0B",
                    5),
         {"A" + bad},
         E::Utf16Le},
        {"a high half, then an odd byte",
         E::Auto,
         QByteArray("\xFF\xFE\x34\xD8\xDD", 5),
         {bad + bad},
         E::Utf16Le},
        {"a high half at the end",
         E::Auto,
         QByteArray("\xFF\xFE"
                    "A\0\x34\xD8",
                    6),
         {"A" + bad},
         E::Utf16Le},
        {"a pair across the first 64 KiB read",
         E::Auto,
         acrossRead,
         {QString(32766, u'x') + clef},
         E::Utf16Le},
        // One byte is no mark: Windows-1252 as before.
        {"FF alone", E::Auto, "\xFF", {QStringLiteral("\u00FF")}, E::Windows1252},
        // Asked for by hand: no mark needed; a mark in the same order is not data.
        {"UTF-16LE asked for", E::Utf16Le, QByteArray("A\0\n\0", 4), {"A"}, E::Utf16Le},
        {"UTF-16BE asked for, with its mark", E::Utf16Be, QByteArray("\xFE\xFF\0A", 4), {"A"}, E::Utf16Be},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFile file(writeFile(dir, c.bytes), c.asked);
        EXPECT_EQ(file.encoding(), c.used);
        EXPECT_EQ(readAll(file), c.lines);
    }
}

TEST(DataFile, Windows1252IsMicrosoftsTable) {
    // Every byte from 0x80 up, against an independent converter (ICU's, through Qt) and the table's
    // landmarks: 0x80 the euro sign, 0x9F Y with diaeresis, 0x81 undefined (as Windows: U+0081), 0xC9 É.
    QByteArray bytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += char(b);
    QStringDecoder reference("windows-1252");
    ASSERT_TRUE(reference.isValid()) << "Qt without a windows-1252 converter (ICU) cannot check this";
    const QString expected = reference.decode(bytes);
    QTemporaryDir dir;
    DataFile file(writeFile(dir, bytes));
    const QStringList lines = readAll(file);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(lines[0][0], QChar(0x20AC));
    EXPECT_EQ(lines[0][0x9F - 0x80], QChar(0x0178));
    EXPECT_EQ(lines[0][0x81 - 0x80], QChar(0x0081));
    EXPECT_EQ(lines[0][0xC9 - 0x80], QChar(0x00C9));
}

// A pipe can be read once: its bytes wait in a temporary file while the encoding is decided, one that is
// gone as soon as the file is open.
TEST(DataFile, APipeIsDecidedAsAWholeToo) {
    QTemporaryDir dir;
    const QString spoolDir = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(spoolDir));
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(spoolDir));
    const QByteArray many = QByteArray(200000, 'A') + "\n";
    struct Case {
        const char* name;
        std::vector<QByteArray> writes; // written one after another
        QStringList lines;
        DataEncoding used;
    } cases[] = {
        {"Windows bytes at the end of 200 kB",
         {many, "CAF\xC9\n"},
         {QString(200000, u'A'), QStringLiteral("CAF\u00C9")},
         DataEncoding::Windows1252},
        {"UTF-8", {"CAF\xC3\x89\n"}, {QStringLiteral("CAF\u00C9")}, DataEncoding::Utf8},
        // The mark in pieces: what was read to see it is not lost, and the rest streams on.
        {"byte order mark in pieces",
         {"\xEF",
          "\xBB\xBF"
          "A\n",
          "B\n"},
         {"A", "B"},
         DataEncoding::Utf8},
        {"nothing at all", {}, {}, DataEncoding::Utf8},
        // A UTF-16 mark, then code units and a surrogate pair cut at odd bytes by the pipe's reads.
        {"UTF-16 in odd pieces",
         {"\xFF", QByteArray("\xFE\x41", 2), QByteArray("\0\x34\xD8\x1E", 4), QByteArray("\xDD\n\0B", 4),
          QByteArray("\0", 1)},
         {QString::fromUcs4(U"A\U0001D11E"), "B"},
         DataEncoding::Utf16Le},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pipe with its writer, as standard input is, opened by name as labelsheet opens /dev/stdin.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            for (const QByteArray& w : c.writes) {
                EXPECT_EQ(::write(ends[1], w.constData(), size_t(w.size())), w.size());
                ::usleep(20000); // each piece its own read
            }
            ::close(ends[1]);
        });
        {
            DataFile file(QStringLiteral("/dev/fd/%1").arg(ends[0]), DataEncoding::Auto, /*anyStream=*/true);
            EXPECT_EQ(file.encoding(), c.used);
            EXPECT_EQ(QDir(spoolDir).entryList(QDir::Files | QDir::Hidden), QStringList{})
                << "the temporary file has no name any more";
            EXPECT_EQ(readAll(file), c.lines);
        }
        writer.join();
        ::close(ends[0]);
    }
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

TEST(DataFile, EndOfDataStaysEnded) {
    QTemporaryDir dir;
    DataFile file(writeFile(dir, "a"));
    EXPECT_EQ(file.nextLine(), QString("a"));
    EXPECT_EQ(file.nextLine(), std::nullopt);
    EXPECT_EQ(file.nextLine(), std::nullopt);
}

void expectError(const QString& path, int number, const QString& reason) {
    try {
        DataFile file(path);
        FAIL() << "opened " << path.toStdString();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), number);
        EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(reason, Qt::CaseInsensitive)) << e.description().toStdString();
    }
}

TEST(DataFile, MissingFileOrDirectory) {
    QTemporaryDir dir;
    expectError(dir.filePath("no such file.txt"), RuntimeError::FileNotFound, "File not found");
    expectError("", RuntimeError::FileNotFound, "File not found");
    expectError(dir.path(), RuntimeError::PathFileAccessError, "directory");
}

// Run as an unprivileged user: root reads any file whatever its mode.
TEST(DataFile, UnreadableFileIsAnAccessError) {
    const QByteArray childPath = qgetenv("LABELS_UNREADABLE_PATH");
    if (!childPath.isEmpty()) {
        expectError(QString::fromLocal8Bit(childPath), RuntimeError::PathFileAccessError,
                    "Permission denied");
        return;
    }
    QTemporaryDir dir(QDir::tempPath() + "/labels-unreadable-XXXXXX");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                          QFile::ExeGroup);
    const QString path = writeFile(dir, "secret\n");
    QFile::setPermissions(path, QFile::WriteOwner);
    if (geteuid() != 0) {
        expectError(path, RuntimeError::PathFileAccessError, "Permission denied");
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LABELS_UNREADABLE_PATH", path);
    startUnprivileged(child, QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=DataFile.UnreadableFileIsAnAccessError"}, env);
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
