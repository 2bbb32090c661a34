// Tests that run in a child process: re-executes the test program with one child test selected.
#include "child_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char kChildVariable[] = "LABELS_CHILD_TEST";
// nobody and nogroup on Debian.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A folder that nobody may enter and read, for everything an unprivileged child reads: the build tree and the
// sources may lie where it may not (a clone under /root, mode 700).
const QTemporaryDir& openFolder() {
    static QTemporaryDir dir(QDir::tempPath() + "/labels-child-XXXXXX");
    static const bool opened = chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0;
    EXPECT_TRUE(opened) << dir.path().toStdString();
    return dir;
}

// A copy of `path` in the open folder, readable (and runnable) by anyone.
QString openCopy(const QString& path) {
    const QString copy = openFolder().filePath(QFileInfo(path).fileName());
    if (!QFileInfo::exists(copy)) {
        EXPECT_TRUE(QFile::copy(path, copy)) << path.toStdString() << " -> " << copy.toStdString();
        EXPECT_EQ(chmod(QFile::encodeName(copy).constData(), 0755), 0) << copy.toStdString();
    }
    return copy;
}

// The child's runtime folder: its own, mode 0700, or Qt complains about the parent's.
QString childRuntimeFolder() {
    const QString path = openFolder().filePath("runtime");
    if (!QFileInfo::exists(path)) {
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(chmod(QFile::encodeName(path).constData(), 0700), 0);
        EXPECT_EQ(chown(QFile::encodeName(path).constData(), kNobody, kNogroup), 0) << path.toStdString();
    }
    return path;
}

// The sanitizer build names its suppression files by their place in the sources; the child gets copies
// it can read (options in the environment override the built-in ones).
void pointSanitizersAtOpenCopies(QProcessEnvironment& env) {
    const QString folder = QStringLiteral(LABELS_SOURCE_DIR) + "/cmake/sanitizers/";
    for (const char* tool : {"LSAN", "UBSAN"}) {
        const QString variable = QString::fromLatin1(tool) + "_OPTIONS";
        const QString supp = openCopy(folder + QString::fromLatin1(tool).toLower() + ".supp");
        const QString before = env.value(variable);
        env.insert(variable, (before.isEmpty() ? QString() : before + ':') + "suppressions=" + supp);
    }
}

} // namespace

void startUnprivileged(QProcess& process, const QString& program, const QStringList& arguments,
                       QProcessEnvironment env) {
    if (env.isEmpty())
        env = QProcessEnvironment::systemEnvironment();
    if (geteuid() != 0) {
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        return;
    }
    pointSanitizersAtOpenCopies(env);
    env.insert("XDG_RUNTIME_DIR", childRuntimeFolder());
    process.setProcessEnvironment(env);
    // Dropped for good before the program starts: no capability is left to ignore permission bits.
    process.start("setpriv",
                  QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", openCopy(program)} +
                      arguments);
}

void startUnderOwnUserId(QProcess& process, const QString& program, const QStringList& arguments,
                         QProcessEnvironment env) {
    if (env.isEmpty())
        env = QProcessEnvironment::systemEnvironment();
    if (geteuid() != 0) {
        startUnprivileged(process, program, arguments, env);
        return;
    }
    // The highest id below nobody's that no account has.
    uid_t uid = kNobody - 1;
    while (uid > 1000 && getpwuid(uid))
        --uid;
    pointSanitizersAtOpenCopies(env);
    const QString runtime = openFolder().filePath(QStringLiteral("runtime-%1").arg(uid));
    if (!QFileInfo::exists(runtime)) {
        EXPECT_TRUE(QDir().mkpath(runtime));
        EXPECT_EQ(chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        EXPECT_EQ(chown(QFile::encodeName(runtime).constData(), uid, kNogroup), 0) << runtime.toStdString();
    }
    env.insert("XDG_RUNTIME_DIR", runtime);
    process.setProcessEnvironment(env);
    process.start("setpriv", QStringList{QStringLiteral("--reuid=%1").arg(uid), "--regid=nogroup",
                                         "--clear-groups", openCopy(program)} +
                                 arguments);
}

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
    process.setProcessChannelMode(QProcess::MergedChannels);

    const QString program = QCoreApplication::applicationFilePath();
    const QStringList args{"--gtest_filter=" + suiteDotName};
    if (user == ChildUser::Unprivileged) {
        startUnprivileged(process, program, args, all);
        return;
    }
    process.setProcessEnvironment(all);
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
