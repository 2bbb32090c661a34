// The data file read as a stream: line ends, byte order mark, undecodable bytes, missing and unreadable
// files.
#include "support/child_test.h"
#include "frame/data_file.h"
#include "frame/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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

TEST(DataFile, UndecodableBytesNeverCrash) {
    QTemporaryDir dir;
    const QStringList lines = readAll(writeFile(dir, QByteArray("\xFF\xFE\x80\n\xC3\n\xEF\xBB", 8)));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(lines[2].contains(QChar::ReplacementCharacter));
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
