// The settings file under hostile conditions: a folder in its place, unreadable, a full disk, two programs
// saving at once. Loading always gives a whole record; a failed save names the cause and leaves the old file.
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "support/child_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using Module1::SettingsRecord;

namespace {

const AppProfile kLintra = lintraProfile();

// The file as another run left it, and the record it stands for.
const QByteArray kOldLine("3,8,12.5,7,2.5,37,0.5,\"/srv/old codes.txt\"\r\n");
const SettingsRecord kOldRecord{3, 8, 12.5f, 7, 2.5f, 37, "/srv/old codes.txt", 0.5f};
const SettingsRecord kNewRecord{4, 9, 10, 10, 1, 30, "/srv/new codes.txt", 0.75f};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

SettingsRecord defaultsWithExample() {
    SettingsRecord r;
    r.DataFile = Module1::examplePath();
    return r;
}

// A folder the unprivileged child may enter and write in.
void openToChild(const QString& path) {
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0755), 0);
    giveToChildUser(path);
}

void expectFailureNamesPath(const Module1::SaveResult& result) {
    EXPECT_FALSE(result.ok);
    const QString prefix = QDir::toNativeSeparators(Module1::SettingsPath) + ": ";
    EXPECT_TRUE(result.error.startsWith(prefix)) << result.error.toStdString();
    EXPECT_GT(result.error.size(), prefix.size()) << "a reason follows the path";
}

class SettingsFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Module1::Profile = &kLintra;
        Module1::CommandLine.clear();
        Module1::SettingsPath = dir.filePath("lintra.inf");
    }
    void TearDown() override { Module1::Profile = nullptr; }
    QTemporaryDir dir;
};

// Runs in the child: the environment names the file; the variable's presence selects the profile too.
void useChildSettingsPath() {
    Module1::Profile = &kLintra;
    Module1::CommandLine.clear();
    Module1::SettingsPath = qEnvironmentVariable("LABELS_SETTINGS_PATH");
    ASSERT_FALSE(Module1::SettingsPath.isEmpty());
}

} // namespace

TEST_F(SettingsFaults, FolderInPlaceOfTheFile) {
    ASSERT_TRUE(QDir().mkpath(Module1::SettingsPath + "/inside"));
    Module1::Settings = kOldRecord;
    Module1::LoadSettings();
    EXPECT_EQ(Module1::Settings, defaultsWithExample()) << "a folder reads as a missing file";

    Module1::Settings = kNewRecord;
    expectFailureNamesPath(Module1::SaveSettings());
    EXPECT_EQ(Module1::Settings, kNewRecord) << "the record in memory is kept";
    EXPECT_TRUE(QFileInfo(Module1::SettingsPath + "/inside").isDir()) << "the folder is left as it was";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"lintra.inf"})
        << "no temporary file left behind";
}

CHILD_TEST(SettingsFaultsChild, LoadsUnreadableFile) {
    useChildSettingsPath();
    ASSERT_FALSE(QFile(Module1::SettingsPath).open(QIODevice::ReadOnly)) << "permission bits do not bind";
    Module1::Settings = kNewRecord;
    Module1::LoadSettings();
    EXPECT_EQ(Module1::Settings, defaultsWithExample()) << "an unreadable file reads as a missing one";
}

TEST_F(SettingsFaults, UnreadableFileGivesTheDefaults) {
    openToChild(dir.path());
    writeFile(Module1::SettingsPath, kOldLine);
    giveToChildUser(Module1::SettingsPath);
    ASSERT_EQ(chmod(QFile::encodeName(Module1::SettingsPath).constData(), 0200), 0);

    QProcessEnvironment env;
    env.insert("LABELS_SETTINGS_PATH", Module1::SettingsPath);
    const ChildOutcome child =
        runChildTest("SettingsFaultsChild.LoadsUnreadableFile", env, ChildUser::Unprivileged);
    EXPECT_TRUE(child.passed) << child.output.constData();
    chmod(QFile::encodeName(Module1::SettingsPath).constData(), 0600);
    EXPECT_EQ(readAll(Module1::SettingsPath), kOldLine) << "loading never changes the file";
}

// A full disk, as far as this process can tell: files may not grow past `LABELS_FSIZE_LIMIT` bytes. Ignoring
// SIGXFSZ turns the signal that would kill the process into a failing write.
CHILD_TEST(SettingsFaultsChild, SavesOnAFullDisk) {
    useChildSettingsPath();
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = qEnvironmentVariable("LABELS_FSIZE_LIMIT").toULongLong();
    const rlimit fsize{limit, limit};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &fsize), 0);

    Module1::Settings = kNewRecord;
    const Module1::SaveResult result = Module1::SaveSettings();
    expectFailureNamesPath(result);
    std::printf("full disk: %s\n", qPrintable(result.error));
    EXPECT_EQ(Module1::Settings, kNewRecord) << "the record in memory is kept";
}

TEST_F(SettingsFaults, FullDiskKeepsTheOldFile) {
    // No room at all, and room for part of the line only.
    for (const int limit : {0, 20}) {
        for (const bool oldFile : {true, false}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << (oldFile ? ", old file" : ", no file"));
            QFile::remove(Module1::SettingsPath);
            if (oldFile)
                writeFile(Module1::SettingsPath, kOldLine);
            QProcessEnvironment env;
            env.insert("LABELS_SETTINGS_PATH", Module1::SettingsPath);
            env.insert("LABELS_FSIZE_LIMIT", QString::number(limit));
            const ChildOutcome child = runChildTest("SettingsFaultsChild.SavesOnAFullDisk", env);
            EXPECT_TRUE(child.passed) << child.output.constData();

            const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            if (oldFile) {
                EXPECT_EQ(readAll(Module1::SettingsPath), kOldLine);
                EXPECT_EQ(left, QStringList{"lintra.inf"}) << "no temporary file left behind";
                Module1::LoadSettings();
                EXPECT_EQ(Module1::Settings, kOldRecord);
            } else {
                EXPECT_TRUE(left.isEmpty()) << "no file, whole or partial: " << left.join(' ').toStdString();
            }
        }
    }
}

// Saves in a folder it may not write, over a file it may: LABELS_FSIZE_LIMIT, when set, makes the write fail.
CHILD_TEST(SettingsFaultsChild, SavesInAReadOnlyFolder) {
    useChildSettingsPath();
    ASSERT_FALSE(QFileInfo(QFileInfo(Module1::SettingsPath).path()).isWritable()) << "the folder binds";
    const bool full = !qEnvironmentVariableIsEmpty("LABELS_FSIZE_LIMIT");
    if (full) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = qEnvironmentVariable("LABELS_FSIZE_LIMIT").toULongLong();
        const rlimit fsize{limit, limit};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &fsize), 0);
    }
    Module1::Settings = kNewRecord;
    const Module1::SaveResult result = Module1::SaveSettings();
    if (full)
        expectFailureNamesPath(result);
    else
        EXPECT_TRUE(result.ok) << result.error.toStdString();
}

TEST_F(SettingsFaults, WritableFileInAReadOnlyFolderIsSavedInPlace) {
    // Folder mode 555, file mode 666, as a user who may not write the folder: no temporary file can be made
    // beside the file, so OK writes the file itself.
    openToChild(dir.path());
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    Module1::SettingsPath = folder + "/lintra.inf";
    QProcessEnvironment env;
    env.insert("LABELS_SETTINGS_PATH", Module1::SettingsPath);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "disk full" : "room enough");
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
        writeFile(Module1::SettingsPath, kOldLine);
        ASSERT_EQ(chmod(QFile::encodeName(Module1::SettingsPath).constData(), 0666), 0);
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);
        if (full)
            env.insert("LABELS_FSIZE_LIMIT", "20");
        const ChildOutcome child =
            runChildTest("SettingsFaultsChild.SavesInAReadOnlyFolder", env, ChildUser::Unprivileged);
        EXPECT_TRUE(child.passed) << child.output.constData();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"lintra.inf"});
        if (!full) {
            EXPECT_EQ(readAll(Module1::SettingsPath), Module1::formatSettingsLine(kNewRecord, true));
            Module1::LoadSettings();
            EXPECT_EQ(Module1::Settings, kNewRecord);
        }
        // Disk full: written in place, the file is cut short; the failure was reported (checked in the child)
        // and the next load reads what is there as a short file.
    }
    chmod(QFile::encodeName(folder).constData(), 0755);
}

// One of two programs saving at once: LABELS_SAVER picks the record, LABELS_SAVES how often.
CHILD_TEST(SettingsFaultsChild, SavesOverAndOver) {
    useChildSettingsPath();
    const int saver = qEnvironmentVariable("LABELS_SAVER").toInt();
    const int saves = qEnvironmentVariable("LABELS_SAVES").toInt();
    Module1::Settings = saver == 1 ? kOldRecord : kNewRecord;
    int failures = 0;
    QString firstFailure;
    for (int i = 0; i < saves; ++i) {
        const Module1::SaveResult result = Module1::SaveSettings();
        if (!result.ok && failures++ == 0)
            firstFailure = result.error;
    }
    EXPECT_EQ(failures, 0) << firstFailure.toStdString();
}

TEST_F(SettingsFaults, TwoProgramsSavingAtOnceNeverLeaveAMixedFile) {
    constexpr int kSaves = 1000;
    const QByteArray lines[] = {Module1::formatSettingsLine(kOldRecord, true),
                                Module1::formatSettingsLine(kNewRecord, true)};
    ASSERT_EQ(lines[0], kOldLine);
    writeFile(Module1::SettingsPath, lines[0]);

    QProcess savers[2];
    for (int k = 0; k < 2; ++k) {
        QProcessEnvironment env;
        env.insert("LABELS_SETTINGS_PATH", Module1::SettingsPath);
        env.insert("LABELS_SAVER", QString::number(k + 1));
        env.insert("LABELS_SAVES", QString::number(kSaves));
        startChildTest(savers[k], "SettingsFaultsChild.SavesOverAndOver", env);
    }
    // Read while they write: every read is one whole line of one of them, and a load gives its record.
    int reads = 0, bad = 0;
    QByteArray firstBad;
    while (savers[0].state() != QProcess::NotRunning || savers[1].state() != QProcess::NotRunning) {
        const QByteArray seen = readAll(Module1::SettingsPath);
        ++reads;
        if (seen != lines[0] && seen != lines[1] && bad++ == 0)
            firstBad = seen;
        Module1::LoadSettings();
        if (Module1::Settings != kOldRecord && Module1::Settings != kNewRecord && bad++ == 0)
            firstBad = "a load gave a record of neither";
        for (QProcess& p : savers)
            p.waitForFinished(1);
    }
    for (QProcess& p : savers) {
        const ChildOutcome child = finishChild(p);
        EXPECT_TRUE(child.passed) << child.output.constData();
    }
    EXPECT_EQ(bad, 0) << "read " << reads << " times; first bad: " << firstBad.toStdString();
    std::printf("read the file %d times while it was saved %d times\n", reads, 2 * kSaves);
    const QByteArray last = readAll(Module1::SettingsPath);
    EXPECT_TRUE(last == lines[0] || last == lines[1]) << last.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lintra.inf"})
        << "no temporary file left behind";
}

TEST_F(SettingsFaults, HugeFilesReadOnlyTheirFirstLine) {
    struct Case {
        const char* name;
        QByteArray bytes;
        SettingsRecord expected;
    };
    const Case cases[] = {
        // The first line, then 10 MB of anything: the line is all that counts.
        {"valid line, then garbage", kOldLine + QByteArray(10 * 1024 * 1024, '\xFF'), kOldRecord},
        // 10 MB of digits and no line end: no 16-bit number, so nothing is taken from the file.
        {"one endless number", QByteArray(10 * 1024 * 1024, '7'), defaultsWithExample()},
        // A path far longer than any folder allows, never closed by a quote: read as far as the reader goes,
        // which is no crash and no hang.
        {"endless path", "3,8,12.5,7,2.5,37,0.5,\"" + QByteArray(10 * 1024 * 1024, 'p'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(Module1::SettingsPath, c.bytes);
        Module1::LoadSettings();
        if (!c.expected.DataFile.isEmpty())
            EXPECT_EQ(Module1::Settings, c.expected);
        else
            EXPECT_EQ(Module1::Settings.TotalRows, 8);
        EXPECT_EQ(QFileInfo(Module1::SettingsPath).size(), c.bytes.size())
            << "loading never changes the file";
    }
}
