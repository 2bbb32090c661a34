// Tests that run in a child process: as an unprivileged user (root ignores permission bits), under resource
// limits, or several at once. A child test is registered only in the child that runs it, so test discovery
// and ordinary runs never list it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// Registers `body` as the gtest Suite.Name when this process was started by runChildTest for that name.
bool registerChildTest(const char* suite, const char* name, const char* file, int line, void (*body)());

#define CHILD_TEST(suite, name)                                                                              \
    static void suite##_##name##_ChildBody();                                                                \
    [[maybe_unused]] static const bool suite##_##name##_ChildRegistered =                                    \
        registerChildTest(#suite, #name, __FILE__, __LINE__, &suite##_##name##_ChildBody);                   \
    static void suite##_##name##_ChildBody()

struct ChildOutcome {
    bool finished = false; // ended by itself within the time allowed
    bool crashed = false;  // ended by a signal
    int exitCode = -1;
    bool passed = false; // gtest ran the one child test and it passed
    QByteArray output;   // standard output and error, merged
};

enum class ChildUser {
    Same,         // the test's own user
    Unprivileged, // nobody/nogroup when the test runs as root (setpriv), else the test's own user
};

// Starts this test program again running only the child test `suiteDotName`, with `env` added to the
// environment. Returns without waiting; finishChild collects the outcome.
void startChildTest(QProcess& process, const QString& suiteDotName, const QProcessEnvironment& env = {},
                    ChildUser user = ChildUser::Same);
ChildOutcome finishChild(QProcess& process, int timeoutMs = 120000);

// start + finish in one call.
ChildOutcome runChildTest(const QString& suiteDotName, const QProcessEnvironment& env = {},
                          ChildUser user = ChildUser::Same);

// Starts `program` as the user an Unprivileged child runs as, with `env` (empty: this process's environment).
// As root: through setpriv as nobody, running a copy of `program` from a folder open to nobody, with the
// sanitizers' suppression files and a runtime folder there too; otherwise `program` itself, as this user.
void startUnprivileged(QProcess& process, const QString& program, const QStringList& arguments,
                       QProcessEnvironment env = {});

// Starts `program` as startUnprivileged does, but as root under a user id that no account (and no other test)
// has, so that whatever counts this user's processes and threads (RLIMIT_NPROC) counts this program's alone.
void startUnderOwnUserId(QProcess& process, const QString& program, const QStringList& arguments,
                         QProcessEnvironment env = {});

// Makes `path` (a file or folder) belong to the user an Unprivileged child runs as, so it may change it; a
// no-op when the tests do not run as root.
void giveToChildUser(const QString& path);
