// The small-file writer: whole or not at all, only onto names that can take a file, links replaced, never
// followed; a full disk, a read-only file or folder give the system's reason and leave the old file.
#include "frame/core/small_file.h"
#include "support/child_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kOld("offset-x = 1.5\n");
const QByteArray kNew("offset-x = -0.25\noffset-y = 2\n");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

class SmallFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SmallFile, WritesANewFileAndReplacesAnOldOneKeepingItsBits) {
    EXPECT_EQ(writeSmallFile(path("p"), kNew), std::nullopt);
    EXPECT_EQ(readAll(path("p")), kNew);

    writeFile(path("q"), kOld);
    ASSERT_EQ(::chmod(QFile::encodeName(path("q")).constData(), 0640), 0);
    EXPECT_EQ(writeSmallFile(path("q"), kNew), std::nullopt);
    EXPECT_EQ(readAll(path("q")), kNew);
    EXPECT_EQ(modeOf(path("q")) & 07777, mode_t(0640)) << "a private file stays private";
    EXPECT_EQ(entries(dir.path()), (QStringList{"p", "q"})) << "no temporary file left behind";

    // An empty text is a file too.
    EXPECT_EQ(writeSmallFile(path("q"), {}), std::nullopt);
    EXPECT_EQ(QFileInfo(path("q")).size(), 0);
}

TEST_F(SmallFile, ALinkIsReplacedNeverWrittenThrough) {
    writeFile(path("target"), kOld);
    ASSERT_EQ(::symlink("target", QFile::encodeName(path("link")).constData()), 0);
    // A dangling link would otherwise make a file wherever it points.
    ASSERT_EQ(::symlink("elsewhere/new", QFile::encodeName(path("dangling")).constData()), 0);
    for (const char* name : {"link", "dangling"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writeSmallFile(path(name), kNew), std::nullopt);
        EXPECT_TRUE(S_ISREG(modeOf(path(name))));
        EXPECT_EQ(readAll(path(name)), kNew);
    }
    EXPECT_EQ(readAll(path("target")), kOld);
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere")));
}

TEST_F(SmallFile, NamesThatCannotTakeAFileAreRefusedBeforeAnythingIsWritten) {
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(path("socket"));
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {{"folder", "Is a directory"}, {"fifo", "not a regular file"}, {"socket", "not a regular file"},
                 {"folder/", "Is a directory"}, {"nothere/x", "No such file or directory"}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Only root can make a device node; /dev/null's twin stands for /dev/full, which a root run replaced.
    if (::geteuid() == 0 &&
        ::mknod(QFile::encodeName(path("device")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        all.push_back({"device", "not a regular file"});
    const QStringList before = entries(dir.path());
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        const auto reason = writeSmallFile(path(c.name), kNew);
        EXPECT_EQ(reason, QString::fromLatin1(c.reason));
        if (QByteArray(c.name) != "nothere/x")
            EXPECT_EQ(targetRefusal(path(c.name)), QString::fromLatin1(c.reason));
    }
    EXPECT_EQ(entries(dir.path()), before) << "nothing made, nothing replaced";
    EXPECT_TRUE(S_ISFIFO(modeOf(path("fifo"))));
    EXPECT_TRUE(S_ISSOCK(modeOf(path("socket"))));
    if (all.size() > std::size(cases))
        EXPECT_TRUE(S_ISCHR(modeOf(path("device"))));
    ::close(sock);
    // What may take a file: nothing yet, a file, a link.
    writeFile(path("file"), kOld);
    for (const char* name : {"new", "file", "nothere/x"})
        EXPECT_EQ(targetRefusal(path(name)), std::nullopt) << name;
}

// Writes kNew over LABELS_SMALL_FILE with files limited to LABELS_FSIZE_LIMIT bytes (SIGXFSZ ignored, so a
// write fails instead of killing the process) or, without the limit, as a user who may not write there.
CHILD_TEST(SmallFileChild, Writes) {
    const QString target = qEnvironmentVariable("LABELS_SMALL_FILE");
    if (qEnvironmentVariableIsSet("LABELS_FSIZE_LIMIT")) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = qEnvironmentVariable("LABELS_FSIZE_LIMIT").toULongLong();
        const rlimit fsize{limit, limit};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &fsize), 0);
    }
    const InPlace inPlace = qEnvironmentVariableIsSet("LABELS_IN_PLACE") ? InPlace::WhenFolderIsClosed
                                                                         : InPlace::Never;
    const auto reason = writeSmallFile(target, kNew, inPlace);
    std::printf("reason: %s\n", reason ? qPrintable(*reason) : "none");
    EXPECT_EQ(reason.value_or("none"), qEnvironmentVariable("LABELS_EXPECTED"));
}

TEST_F(SmallFile, AFullDiskKeepsTheOldFileAndSaysWhy) {
    // No room at all, and room for part of the text only; an old file or none.
    for (const int limit : {0, 10}) {
        for (const bool old : {true, false}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << (old ? ", old file" : ", no file"));
            QFile::remove(path("profile"));
            if (old)
                writeFile(path("profile"), kOld);
            QProcessEnvironment env;
            env.insert("LABELS_SMALL_FILE", path("profile"));
            env.insert("LABELS_FSIZE_LIMIT", QString::number(limit));
            env.insert("LABELS_EXPECTED", "File too large");
            const ChildOutcome child = runChildTest("SmallFileChild.Writes", env);
            EXPECT_TRUE(child.passed) << child.output.constData();
            if (old)
                EXPECT_EQ(readAll(path("profile")), kOld);
            EXPECT_EQ(entries(dir.path()), old ? QStringList{"profile"} : QStringList{});
        }
    }
}

TEST_F(SmallFile, ReadOnlyFilesAndFoldersGiveTheReasonAndKeepTheOldFile) {
    // Root ignores permission bits: the child drops to nobody, who is given the files.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString open = path("open"), closed = path("closed");
    for (const QString& folder : {open, closed}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        giveToChildUser(folder);
    }
    struct Case {
        const char* what;
        QString file;
        mode_t fileMode, folderMode;
        bool inPlace;
        const char* expected;
        QByteArray after;
    } cases[] = {
        // A file made read-only is not replaced, though the folder would allow it.
        {"read-only file", open + "/p", 0444, 0755, false, "Permission denied", kOld},
        // A folder that allows no new file.
        {"closed folder", closed + "/p", 0644, 0555, false, "Permission denied", kOld},
        // Settings beside a program: written in place when the file itself may be written.
        {"closed folder, in place", closed + "/p", 0644, 0555, true, "none", kNew},
        {"closed folder, read-only file", closed + "/p", 0444, 0555, true, "Permission denied", kOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray folder = QFile::encodeName(QFileInfo(c.file).path());
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        QFile::remove(c.file);
        writeFile(c.file, kOld);
        giveToChildUser(c.file);
        ASSERT_EQ(::chmod(QFile::encodeName(c.file).constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
        QProcessEnvironment env;
        env.insert("LABELS_SMALL_FILE", c.file);
        env.insert("LABELS_EXPECTED", c.expected);
        if (c.inPlace)
            env.insert("LABELS_IN_PLACE", "1");
        const ChildOutcome child = runChildTest("SmallFileChild.Writes", env, ChildUser::Unprivileged);
        EXPECT_TRUE(child.passed) << child.output.constData();
        EXPECT_EQ(readAll(c.file), c.after);
        EXPECT_EQ(entries(QFile::decodeName(folder)), QStringList{"p"});
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    }
}

TEST_F(SmallFile, MakeFoldersNamesThePartThatCannotBeMade) {
    EXPECT_EQ(makeFolders(path("a/b/c")), std::nullopt);
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());
    EXPECT_EQ(makeFolders(path("a/b/c/")), std::nullopt) << "made already";
    writeFile(path("plain"), kOld);
    EXPECT_EQ(makeFolders(path("plain")), QString("Not a directory"));
    EXPECT_EQ(makeFolders(path("plain/x/y")), path("plain") + ": Not a directory");
}
