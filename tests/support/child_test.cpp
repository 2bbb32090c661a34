// Tests that run in a child process: re-executes the test program with one child test selected.
#include "child_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char kChildVariable[] = "LABELS_CHILD_TEST";
// nobody and nogroup on Debian.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// The test program copied to a folder that nobody may enter: the build tree may lie where it may not.
QString copyNobodyMayRun(const QString& program) {
    static QTemporaryDir dir(QDir::tempPath() + "/labels-child-XXXXXX");
    const QString copy = dir.filePath(QFileInfo(program).fileName());
    if (!QFileInfo::exists(copy)) {
        EXPECT_TRUE(QFile::copy(program, copy)) << copy.toStdString();
        EXPECT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        EXPECT_EQ(chmod(QFile::encodeName(copy).constData(), 0755), 0);
    }
    return copy;
}

} // namespace

bool registerChildTest(const char* suite, const char* name, const char* file, int line, void (*body)()) {
    const QByteArray wanted = qgetenv(kChildVariable);
    if (wanted != QByteArray(suite) + '.' + name)
        return false;
    ::testing::RegisterTest(suite, name, nullptr, nullptr, file, line, [body]() -> ::testing::Test* {
        struct Child : ::testing::Test {
            explicit Child(void (*b)()) : run(b) {}
            void TestBody() override { run(); }
            void (*run)();
        };
        return new Child(body);
    });
    return true;
}

void startChildTest(QProcess& process, const QString& suiteDotName, const QProcessEnvironment& env,
                    ChildUser user) {
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        all.insert(key, env.value(key));
    all.insert(kChildVariable, suiteDotName);
    all.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(all);
    process.setProcessChannelMode(QProcess::MergedChannels);

    QString program = QCoreApplication::applicationFilePath();
    QStringList args{"--gtest_filter=" + suiteDotName};
    if (user == ChildUser::Unprivileged && geteuid() == 0) {
        program = copyNobodyMayRun(program);
        // Dropped for good before the program starts: no capability is left to ignore permission bits.
        args = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", program} + args;
        program = "setpriv";
    }
    process.start(program, args);
}

ChildOutcome finishChild(QProcess& process, int timeoutMs) {
    ChildOutcome outcome;
    // waitForFinished is false for a child that has already ended.
    outcome.finished = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
    if (!outcome.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    outcome.output = process.readAll();
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = process.exitCode();
    outcome.passed = outcome.finished && !outcome.crashed && outcome.exitCode == 0 &&
                     outcome.output.contains("[  PASSED  ] 1 test");
    return outcome;
}

ChildOutcome runChildTest(const QString& suiteDotName, const QProcessEnvironment& env, ChildUser user) {
    QProcess process;
    startChildTest(process, suiteDotName, env, user);
    return finishChild(process);
}

void giveToChildUser(const QString& path) {
    if (geteuid() != 0)
        return;
    EXPECT_EQ(chown(QFile::encodeName(path).constData(), kNobody, kNogroup), 0) << path.toStdString();
}
