// labelsheet's output under attack and accident: full disks, planted links, signals, hostile names and
// lines. Whatever happens, the requested names hold the old files or the whole new output, nothing else.
#include "support/child_test.h"
#include "support/pdf_probe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Outcome {
    bool signalled = false;
    int status = -1;
    QByteArray err;
};

QProcessEnvironment runEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", "/nonexistent/cups.sock");
    return env;
}

// labelsheet with `args`, standard input `input`, and at most `fileSizeLimit` bytes a file when >= 0.
Outcome labelsheet(const QStringList& args, const QByteArray& input = {}, long fileSizeLimit = -1,
                   const QProcessEnvironment& env = runEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (fileSizeLimit >= 0)
        p.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    p.start(QStringLiteral(LABELSHEET_EXE), args);
    p.write(input);
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "labelsheet did not end";
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.signalled = p.exitStatus() != QProcess::NormalExit;
    r.status = p.exitCode();
    r.err = p.readAllStandardError();
    return r;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(content), content.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Every entry of a folder (hidden ones too) with a digest of its content.
QMap<QString, QByteArray> snapshot(const QString& dir) {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        files[name] = QCryptographicHash::hash(readFile(dir + '/' + name), QCryptographicHash::Sha1);
    return files;
}

QByteArray lines(int n, const char* prefix = "L") {
    QByteArray data;
    for (int i = 1; i <= n; ++i)
        data += prefix + QByteArray::number(i) + '\n';
    return data;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode;
}

} // namespace

TEST(LabelsheetOutput, AFileSizeLimitFailsThePngRunAndKeepsTheOldPages) {
    QTemporaryDir dir;
    const QString png = dir.filePath("p.png");
    const QStringList args{"--symbology", "code39", "--data", "-", "-o", png, "--dpi", "40"};
    // The earlier run: three pages, one label each.
    Outcome r = labelsheet(args, lines(3, "OLD"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const auto before = snapshot(dir.path());
    ASSERT_EQ(before.keys(), (QStringList{"p-1.png", "p-2.png", "p-3.png"}));

    // A limit of 0 bytes refuses the first page; one just under page 2's size lets page 1 through. Either
    // way: status 1, the system's reason, and the old pages exactly as they were.
    QByteArray two = "A\n" + QByteArray(14, 'W') + '\n';
    r = labelsheet(args, two);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const qint64 page1 = QFileInfo(dir.filePath("p-1.png")).size();
    const qint64 page2 = QFileInfo(dir.filePath("p-2.png")).size();
    ASSERT_LT(page1, page2) << "page 2 must need more bytes than page 1 for this test";
    r = labelsheet(args, lines(3, "OLD"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(snapshot(dir.path()), before);
    for (const long limit : {0L, long(page2 - 1)}) {
        SCOPED_TRACE(limit);
        r = labelsheet(args, two, limit);
        EXPECT_FALSE(r.signalled);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(": File too large")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    // The same for a PDF: the old file stays.
    const QString pdf = dir.filePath("s.pdf");
    writeFile(pdf, "previous");
    r = labelsheet({"--symbology", "code39", "--data", "-", "-o", pdf}, lines(40), 2000);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("s.pdf: File too large")) << r.err.toStdString();
    EXPECT_EQ(readFile(pdf), "previous");

    // A whole run of fewer pages removes the earlier run's surplus pages; a failed one did not (above).
    QFile::remove(pdf);
    r = labelsheet(args, "A\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(snapshot(dir.path()).keys(), QStringList{"p-1.png"});
    // Only the unbroken run of numbers after it: p-3.png with p-2.png missing is not ours to remove.
    writeFile(dir.filePath("p-3.png"), "someone else's");
    r = labelsheet(args, "A\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(snapshot(dir.path()).keys(), (QStringList{"p-1.png", "p-3.png"}));
    // A calibration page is a whole run of one page: the earlier run's later pages go too.
    QFile::remove(dir.filePath("p-3.png"));
    r = labelsheet(args, lines(3));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = labelsheet({"--symbology", "code39", "--calibration", "-o", png, "--dpi", "40"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(snapshot(dir.path()).keys(), QStringList{"p-1.png"});
}

TEST(LabelsheetOutput, AFailedRenameLeavesTheOldPagesWhole) {
    // A run of five pages over an earlier one, where one page's name cannot be given: the run fails and
    // the earlier pages stay as they were, none of them replaced.
    QTemporaryDir dir;
    const QString png = dir.filePath("p.png");
    const QStringList args{"--symbology", "code39", "--data", "-", "-o", png, "--dpi", "40"};
    Outcome r = labelsheet(args, lines(5, "OLD"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // A folder where page 3 was: found before any name changes.
    ASSERT_TRUE(QFile::remove(dir.filePath("p-3.png")));
    ASSERT_TRUE(QDir().mkdir(dir.filePath("p-3.png")));
    const auto before = snapshot(dir.path());
    r = labelsheet(args, lines(5, "NEW"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.trimmed(), "labelsheet: cannot rename to " + QFile::encodeName(dir.filePath("p-3.png")) +
                                   ": Is a directory");
    EXPECT_EQ(snapshot(dir.path()), before);

    if (::geteuid() != 0)
        return;
    // A rename that fails only when made: in a folder open to all with the sticky bit, nobody's run may
    // not replace the page 3 that root put there. The pages renamed before it are put back.
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString data = shared.filePath("d.txt"), page = shared.filePath("p.png");
    auto runAsNobody = [&](const QByteArray& content) {
        writeFile(data, content);
        EXPECT_EQ(::chmod(QFile::encodeName(data).constData(), 0644), 0);
        QProcess p;
        startUnprivileged(p, QStringLiteral(LABELSHEET_EXE),
                          {"--symbology", "code39", "--data", data, "-o", page, "--dpi", "40"},
                          runEnvironment());
        EXPECT_TRUE(p.waitForFinished(60000));
        return Outcome{p.exitStatus() != QProcess::NormalExit, p.exitCode(), p.readAllStandardError()};
    };
    r = runAsNobody(lines(5, "OLD"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_TRUE(QFile::remove(shared.filePath("p-3.png")));
    writeFile(shared.filePath("p-3.png"), "root's");
    QFile::remove(data);
    const auto pages = snapshot(shared.path());
    r = runAsNobody(lines(5, "NEW"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.trimmed(), "labelsheet: cannot rename to " +
                                   QFile::encodeName(shared.filePath("p-3.png")) +
                                   ": Operation not permitted");
    QFile::remove(data);
    EXPECT_EQ(snapshot(shared.path()), pages);
}

TEST(LabelsheetOutput, AReplacedFileOfTheCallersKeepsItsModeAndGroup) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("s.pdf");
    for (const mode_t mode : {0600, 0640, 0604}) {
        SCOPED_TRACE(mode);
        writeFile(pdf, "previous");
        ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), mode), 0);
        // As root, a group other than the caller's: the new file is in it too, as an editor would keep it.
        if (::geteuid() == 0)
            ASSERT_EQ(::chown(QFile::encodeName(pdf).constData(), uid_t(-1), 65534), 0);
        struct stat old {};
        ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &old), 0);
        const Outcome r = labelsheet({"--symbology", "code39", "--data", "-", "-o", pdf}, "A\n");
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &now), 0);
        EXPECT_TRUE(readFile(pdf).startsWith("%PDF-"));
        EXPECT_EQ(now.st_mode & 07777, mode);
        EXPECT_EQ(now.st_uid, ::geteuid());
        EXPECT_EQ(now.st_gid, old.st_gid);
    }
}

TEST(LabelsheetOutput, AFilePlantedByAnotherUserDecidesNeitherOwnerNorMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a file as another user needs root";
    // A folder anyone may write in; the other user's name waits there, open to all.
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    const QString pdf = shared.filePath("out.pdf");
    auto plant = [&](bool byNobody) {
        QFile::remove(pdf);
        writeFile(pdf, "planted");
        if (byNobody)
            giveToChildUser(pdf);
        ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), 0666), 0);
    };
    auto ownerAndMode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(pdf).constData(), &st), 0);
        return std::tuple{st.st_uid, st.st_gid, st.st_mode & 07777};
    };
    // root's run over nobody's file: root's own file, with root's umask.
    for (const mode_t mask : {022, 077}) {
        SCOPED_TRACE(mask);
        plant(true);
        QProcess p;
        p.setProcessEnvironment(runEnvironment());
        p.setChildProcessModifier([mask] { ::umask(mask); });
        p.start(QStringLiteral(LABELSHEET_EXE), {"--symbology", "code39", "--data", "-", "-o", pdf});
        p.write("A\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(readFile(pdf).startsWith("%PDF-"));
        EXPECT_EQ(ownerAndMode(), std::tuple(uid_t(0), gid_t(0), 0666 & ~mask));
    }
    // nobody's run over root's file: nobody's own file, with nobody's umask.
    plant(false);
    const QString data = shared.filePath("d.txt");
    writeFile(data, "A\n");
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0644), 0);
    const mode_t mask = ::umask(022);
    QProcess p;
    startUnprivileged(p, QStringLiteral(LABELSHEET_EXE), {"--symbology", "code39", "--data", data, "-o", pdf},
                      runEnvironment());
    ::umask(mask);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF-"));
    EXPECT_EQ(ownerAndMode(), std::tuple(uid_t(65534), gid_t(65534), mode_t(0644)));
}

TEST(LabelsheetOutput, LinksPlantedByAnotherUserNeverReceiveTheOutput) {
    // A folder anyone may write in, without the sticky bit: the other user may rename, remove and replace
    // every entry, the temporaries included, while runs go on.
    QTemporaryDir shared, privateDir;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    const QString secret = privateDir.filePath("secret");
    writeFile(secret, "secret");
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QString pdf = shared.filePath("out.pdf");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(pdf).constData()), 0);

    // The other user, over and over: every hidden entry becomes a link to the secret file.
    QProcess other;
    const QString script = QStringLiteral("cd \"$1\" || exit 1; while :; do for f in .[!.]*; do "
                                          "[ -e \"$f\" ] || [ -L \"$f\" ] || continue; rm -f \"$f\"; "
                                          "ln -s \"$2\" \"$f\"; done; done");
    startUnprivileged(other, "/bin/sh", {"-c", script, "sh", shared.path(), secret});
    ASSERT_TRUE(other.waitForStarted());
    for (int run = 0; run < 25; ++run) {
        const Outcome r = labelsheet({"--symbology", "code39", "--data", "-", "-o", pdf}, lines(20));
        // A run may fail where the other user removed its file before the rename; it never succeeds
        // into a link.
        if (r.status == 0) {
            EXPECT_FALSE(S_ISLNK(modeOf(pdf))) << run;
            EXPECT_TRUE(readFile(pdf).startsWith("%PDF-")) << run;
        }
    }
    other.kill();
    other.waitForFinished();
    EXPECT_EQ(readFile(secret), "secret");
    EXPECT_EQ(modeOf(secret) & 07777, mode_t(0600));
}

namespace {

// The run's environment where the file system makes no nameless files (vfat, NFS, CIFS): the output files
// have temporary names until the rename.
QProcessEnvironment withoutNamelessFiles(QProcessEnvironment env) {
    env.insert("LD_PRELOAD", FILE_FAULT_SHIM);
    env.insert("LABELS_FAULT_NO_TMPFILE", "1");
    return env;
}

} // namespace

TEST(LabelsheetOutput, ASignalMidRunLeavesOnlyTheOldFile) {
    struct Case {
        const char* name;
        int signal;           // 0: standard error closed, so the next message raises SIGPIPE
        bool ignored = false; // ignored from the start, as nohup does with SIGHUP: the run goes on
    } cases[] = {{"SIGKILL", SIGKILL},   {"SIGHUP", SIGHUP},
                 {"SIGTERM", SIGTERM},   {"SIGINT", SIGINT},
                 {"SIGPIPE", 0},         {"SIGQUIT", SIGQUIT},
                 {"SIGALRM", SIGALRM},   {"SIGUSR1", SIGUSR1},
                 {"SIGUSR2", SIGUSR2},   {"SIGXCPU", SIGXCPU},
                 {"SIGRTMIN", SIGRTMIN}, {"SIGSEGV", SIGSEGV},
                 {"SIGABRT", SIGABRT},   {"SIGHUP ignored", SIGHUP, true}};
    for (const bool nameless : {true, false}) {
        for (const auto& format : {"pdf", "png"}) {
            for (const Case& c : cases) {
                // Nothing can remove what SIGKILL leaves behind.
                if (!nameless && c.signal == SIGKILL)
                    continue;
                SCOPED_TRACE(std::string(c.name) + " " + format + (nameless ? "" : ", named temporaries"));
                QTemporaryDir dir;
                const QString out = dir.filePath(QStringLiteral("out.%1").arg(format));
                writeFile(out, "previous");
                QProcess p;
                p.setProcessEnvironment(nameless ? runEnvironment() : withoutNamelessFiles(runEnvironment()));
                // UTF-8 named, so standard input streams as it comes (auto reads it to its end before
                // deciding).
                QStringList args{"--symbology", "code39", "--data", "-",          "-o",   out,
                                 "--skipped",   "--rows", "2",      "--encoding", "utf-8"};
                if (QLatin1String(format) == QLatin1String("png"))
                    args << "--dpi"
                         << "30";
                p.setReadChannel(QProcess::StandardError);
                if (c.ignored) {
                    p.start("/bin/sh",
                            QStringList{"-c", "trap '' HUP; exec \"$0\" \"$@\"", LABELSHEET_EXE} + args);
                } else if (c.signal) {
                    p.start(QStringLiteral(LABELSHEET_EXE), args);
                } else {
                    // As in "labelsheet ... --skipped 2>&1 | head": the reader goes, the next message raises
                    // SIGPIPE.
                    p.start("/bin/sh",
                            QStringList{"-c", "\"$0\" \"$@\" 2>&1 | head -c 100 >/dev/null; echo end >&2",
                                        LABELSHEET_EXE} +
                                args);
                }
                ASSERT_TRUE(p.waitForStarted());
                // Pages drawn and more to come: the run waits for the rest of standard input. The data is
                // read 64 KiB at a time: the blank lines fill the first read, each of them a message.
                p.write(lines(30) + QByteArray(70000, '\n'));
                ASSERT_TRUE(p.waitForReadyRead(30000)) << "no message about the blank lines";
                if (c.signal)
                    ::kill(pid_t(p.processId()), c.signal);
                if (c.ignored) {
                    QThread::msleep(100);
                    p.closeWriteChannel();
                }
                ASSERT_TRUE(p.waitForFinished(30000));
                if (c.ignored) {
                    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
                    EXPECT_EQ(p.exitCode(), 0);
                    const QString first =
                        QLatin1String(format) == QLatin1String("pdf") ? out : dir.filePath("out-1.png");
                    EXPECT_NE(readFile(first), "previous");
                    EXPECT_NE(readFile(first), "(unreadable)");
                    continue;
                }
                // A sanitizer reports a fault and exits 1 instead.
                if (c.signal)
                    EXPECT_TRUE(p.exitStatus() == QProcess::CrashExit || p.exitCode() != 0);
                EXPECT_EQ(snapshot(dir.path()).keys(), QStringList{QStringLiteral("out.%1").arg(format)});
                EXPECT_EQ(readFile(out), "previous");
            }
        }
    }
}

TEST(LabelsheetOutput, ACrashLeavesOnlyTheOldFile) {
    // Where the output files have temporary names until the rename: a fault while they are written
    // removes them before the program ends as the fault ends it.
    for (const auto& format : {"pdf", "png"}) {
        for (const char* crash : {"segv", "bus", "abort"}) {
            SCOPED_TRACE(std::string(crash) + " " + format);
            QTemporaryDir dir;
            const QString out = dir.filePath(QStringLiteral("out.%1").arg(format));
            writeFile(out, "previous");
            QProcessEnvironment env = withoutNamelessFiles(runEnvironment());
            env.insert("LABELS_FAULT_CRASH", crash);
            QProcess p;
            p.setProcessEnvironment(env);
            QStringList args{"--symbology", "code39", "--data", "-", "-o", out, "--rows", "2"};
            if (QLatin1String(format) == QLatin1String("png"))
                args << "--dpi"
                     << "30";
            p.start(QStringLiteral(LABELSHEET_EXE), args);
            p.write(lines(30));
            p.closeWriteChannel();
            ASSERT_TRUE(p.waitForFinished(60000));
            // A sanitizer reports the fault and exits 1 instead.
            EXPECT_TRUE(p.exitStatus() == QProcess::CrashExit || p.exitCode() != 0);
            EXPECT_EQ(snapshot(dir.path()).keys(), QStringList{QStringLiteral("out.%1").arg(format)});
            EXPECT_EQ(readFile(out), "previous");
        }
    }
}

namespace {

// Runs labelsheet with `stdinPath` as standard input, ends it after `seconds` if still running, and gives
// its peak resident memory in KiB.
long peakMemoryKb(const QStringList& args, const QString& stdinPath, int seconds) {
    std::vector<QByteArray> storage{QByteArray(LABELSHEET_EXE)};
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, QFile::encodeName(stdinPath).constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    for (int waited = 0; waited < seconds * 10; ++waited) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            return usage.ru_maxrss;
        QThread::msleep(100);
    }
    ::kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(LabelsheetOutput, MemoryStaysFlatOnALineWithoutAnEnd) {
    // In the sanitizer build, AddressSanitizer keeps freed memory in a quarantine of 256 MB, which would be
    // measured as the program's own; without it the bound holds as it does in the normal build.
    const QByteArray asanOptions = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", asanOptions + (asanOptions.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("z.pdf");
    const QStringList args{"--symbology", "code39", "--data", "-", "-o", pdf};
    // /dev/zero: NULs without end, for 4 seconds; was gigabytes.
    EXPECT_LT(peakMemoryKb(args, "/dev/zero", 4), 100 * 1024);
    // A 100 MB line, and a 30 MB one of NULs (each a character outside the Code 39 table).
    const QString big = dir.filePath("big.txt");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray chunk(1 << 20, 'A');
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(f.write(chunk), chunk.size());
        f.write("\nB\n");
    }
    EXPECT_LT(peakMemoryKb(args, big, 120), 100 * 1024);
    writeFile(big, QByteArray(30 << 20, '\0'));
    EXPECT_LT(peakMemoryKb(args, big, 120), 100 * 1024);
    EXPECT_TRUE(QFileInfo::exists(pdf));
    // The cut is reported.
    const Outcome r = labelsheet({"--symbology", "code39", "--data", big, "-o", pdf});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.contains("line 1: warning: longer than 4 MiB: the rest of the line is skipped"))
        << r.err.left(500).toStdString();
}

TEST(LabelsheetOutput, ControlCharactersInMessagesAreEscapedAndQtStaysQuiet) {
    QTemporaryDir dir;
    // An escape sequence that clears the terminal, a NUL, a C1 control, and a Hebrew line (Qt's text
    // shaping warns about such text on some systems).
    const QByteArray data = QByteArray("AB\x1b[2JCD\nAB") + '\0' +
                            "CD\nE\xc2\x85"
                            "F\n\xd7\xa9\xd7\x9c\n";
    const Outcome r =
        labelsheet({"--symbology", "code39", "--data", "-", "-o", dir.filePath("x.pdf"), "--skipped"}, data);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("'AB\\x1b[2JCD'")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("'AB\\0CD'")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("'E\\x85F'")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains('\x1b'));
    EXPECT_FALSE(r.err.contains('\0'));
    // Every line is ours.
    for (const QByteArray& line : r.err.split('\n'))
        if (!line.isEmpty())
            EXPECT_TRUE(line.startsWith("labelsheet: ")) << line.toStdString();
    // File names too, in a usage error and a failure.
    Outcome bad = labelsheet({"--symbology", "code39", "--data", "-", "-o", dir.filePath("a\x1b[2J.txt")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("a\\x1b[2J.txt")) << bad.err.toStdString();
    bad = labelsheet(
        {"--symbology", "code39", "--data", dir.filePath("no\x1b[2J"), "-o", dir.filePath("x.pdf")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains("no\\x1b[2J")) << bad.err.toStdString();
    EXPECT_FALSE(bad.err.contains('\x1b'));
}

TEST(LabelsheetOutput, OddFilesAndNamesGetAClearOutcome) {
    QTemporaryDir dir;
    const QString data = dir.filePath("d.txt"), pdf = dir.filePath("x.pdf");
    writeFile(data, "A\n");
    const QString fifo = dir.filePath("fifo"), loop = dir.filePath("loop");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop).constData()), 0);
    struct Case {
        const char* name;
        QStringList args;
        int status;
        QString message;
    } cases[] = {
        // A FIFO without a writer used to hang the run before its first message.
        {"FIFO as data",
         {"--data", fifo},
         1,
         "labelsheet: Path/File access error: " + fifo + ": not a regular file (error 75)"},
        {"FIFO as settings",
         {"--data", data, "--settings", fifo},
         1,
         "labelsheet: cannot read settings file " + fifo + ": not a regular file"},
        {"a device as data",
         {"--data", "/dev/zero"},
         1,
         "labelsheet: Path/File access error: /dev/zero: not a regular file (error 75)"},
        {"link loop as data",
         {"--data", loop},
         1,
         "labelsheet: Path/File access error: " + loop + ": Too many levels of symbolic links (error 75)"},
        {"link loop as settings",
         {"--data", data, "--settings", loop},
         1,
         "labelsheet: cannot read settings file " + loop + ": Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = labelsheet(QStringList{"--symbology", "code39", "-o", pdf} + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(QString::fromLocal8Bit(r.err).trimmed(), c.message);
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }

    // A name of 250 bytes: the longest a name may be is 255, and no temporary name is made from it.
    const QString longName = dir.filePath(QString(246, u'n') + ".pdf");
    Outcome r = labelsheet({"--symbology", "code39", "--data", data, "-o", longName});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(readFile(longName).startsWith("%PDF-"));

    // A name that is not UTF-8 keeps its bytes (the shell passes them as they are).
    QProcess sh;
    sh.setProcessEnvironment(runEnvironment());
    sh.start("/bin/sh",
             {"-c", "exec \"$0\" --symbology code39 --data \"$1\" -o \"$2/$(printf '\\377')x.pdf\"",
              LABELSHEET_EXE, data, dir.path()});
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    struct stat st {};
    EXPECT_EQ(::stat((QFile::encodeName(dir.path()) + "/\xffx.pdf").constData(), &st), 0);
    EXPECT_NE(::stat((QFile::encodeName(dir.path()) + "/\xef\xbf\xbdx.pdf").constData(), &st), 0);

    // The settings file is read as far as the programs read theirs (1 MiB): 70,000 blanks before the
    // first value no longer hide it. Three labels a row put three lines on one page.
    const QString settings = dir.filePath("lintra.inf");
    writeFile(settings, QByteArray(70000, ' ') + "3,1,25,25,0,0,0.325,\"\"\r\n");
    r = labelsheet({"--symbology", "code39", "--settings", settings, "--data", "-", "-o", pdf}, "A\nB\nC\n");
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("3 labels printed, 0 lines skipped, 1 page ->")) << r.err.toStdString();
}

TEST(LabelsheetOutput, ASettingsFileHasTheCommandLinesLimits) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("lintra.inf"), pdf = dir.filePath("x.pdf");
    struct Case {
        const char* lineThickness;
        int status;
    } cases[] = {{"0", 2}, {"-0.5", 2}, {"1e-30", 2}, {"0.099", 2}, {"0.1", 0}, {"0.325", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineThickness);
        writeFile(settings, QByteArray("1,1,25,25,0,0,") + c.lineThickness + ",\"\"\r\n");
        Outcome r =
            labelsheet({"--symbology", "code39", "--settings", settings, "--data", "-", "-o", pdf}, "A\n");
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        if (c.status == 2) {
            EXPECT_TRUE(r.err.startsWith("labelsheet: settings file " + QFile::encodeName(settings) +
                                         ": LineThickness " + c.lineThickness))
                << r.err.toStdString();
            // The command line refuses the same value.
            r = labelsheet(
                {"--symbology", "code39", "--line-thickness", c.lineThickness, "--data", "-", "-o", pdf},
                "A\n");
            EXPECT_EQ(r.status, 2) << r.err.toStdString();
        }
        QFile::remove(pdf);
    }
    // A value given on the command line replaces the file's and is the one checked.
    writeFile(settings, "1,1,25,25,0,0,0,\"\"\r\n");
    const Outcome r = labelsheet({"--symbology", "code39", "--settings", settings, "--line-thickness", "0.3",
                                  "--data", "-", "-o", pdf},
                                 "A\n");
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
}

TEST(LabelsheetOutput, AFullTemporaryFolderIsSaidAsSuch) {
    // Standard input is kept in a temporary file while its encoding is decided. The disk is full at the
    // first write, or fills in the middle of one (a short write, then one that fails).
    QTemporaryDir dir;
    const QString tmp = dir.filePath("tmp"), runtime = dir.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(tmp));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    struct Case {
        const char* room; // bytes the folder takes
        int bytes;        // of standard input
    } cases[] = {{"0", 4}, {"0", 200000}, {"40000", 200000}, {"70000", 200000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + std::to_string(c.bytes));
        QProcessEnvironment env = runEnvironment();
        env.insert("LD_PRELOAD", FILE_FAULT_SHIM);
        env.insert("LABELS_FAULT_FULL", tmp);
        env.insert("LABELS_FAULT_ROOM", c.room);
        env.insert("TMPDIR", tmp);
        env.insert("XDG_RUNTIME_DIR", runtime);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LABELSHEET_EXE),
                {"--symbology", "code39", "--data", "-", "-o", dir.filePath("x.pdf")});
        p.write(QByteArray(c.bytes - 1, 'A') + '\n');
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()).trimmed(),
                  "labelsheet: Path/File access error: /dev/stdin: cannot keep the data in a temporary file: "
                  "No space left on device (error 75)");
        EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.pdf")));
    }
}

TEST(LabelsheetOutput, SettingsAndProfilesAreWrittenWholeOrNotAtAll) {
    // A full disk, as a file-size limit (`ulimit -f 0`; labelsheet ignores SIGXFSZ) or as a file system
    // without room: the run fails with the system's reason and the old settings and profile stay.
    QTemporaryDir dir;
    const QString codes = dir.filePath("codes.txt"), inf = dir.filePath("lintra.inf");
    const QString config = dir.filePath("config"), profile = config + "/labelsheets/printers/Office";
    writeFile(codes, "A\n");
    QProcessEnvironment env = runEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    const QStringList writeSettings{"--symbology", "code39", "--data", codes, "--write-settings", inf};
    const QStringList saveProfile{"--save-profile", "Office", "--offset-x", "-1.25"};
    ASSERT_EQ(labelsheet(writeSettings, {}, -1, env).status, 0);
    ASSERT_EQ(labelsheet({"--save-profile", "Office", "--offset-x", "0.5"}, {}, -1, env).status, 0);
    const QByteArray oldProfile = readFile(profile);
    writeFile(inf, "3,8,22.395391,23.522,0,0,0.5,\"old\"\r\n");
    const QByteArray settingsBefore = readFile(inf);

    struct Case {
        const char* how;
        long limit;  // bytes a file, or -1
        bool noRoom; // the fault shim's full disk
        const char* reason;
    } cases[] = {{"ulimit -f 0", 0, false, "File too large"},
                 {"ulimit -f 10", 10, false, "File too large"},
                 {"no room", -1, true, "No space left on device"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QProcessEnvironment faulty = env;
        if (c.noRoom) {
            faulty.insert("LD_PRELOAD", FILE_FAULT_SHIM);
            faulty.insert("LABELS_FAULT_FULL", dir.path());
        }
        Outcome r = labelsheet(writeSettings, {}, c.limit, faulty);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(r.err).trimmed(),
                  QStringLiteral("labelsheet: cannot write %1: %2").arg(inf, c.reason));
        EXPECT_EQ(readFile(inf), settingsBefore);

        r = labelsheet(saveProfile, {}, c.limit, faulty);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(r.err).trimmed(),
                  QStringLiteral("labelsheet: cannot write %1: %2").arg(profile, c.reason));
        EXPECT_EQ(readFile(profile), oldProfile);
        EXPECT_EQ(QDir(config + "/labelsheets/printers").entryList(QDir::AllEntries | QDir::Hidden |
                                                                    QDir::NoDotAndDotDot),
                  QStringList{"Office"})
            << "no temporary file left behind";
    }
}

TEST(LabelsheetOutput, OnlyRegularFilesAreReplaced) {
    // A FIFO, a folder, a device node keep their place and the run says why at once; a link is replaced,
    // never written through.
    QTemporaryDir dir;
    const QString codes = dir.filePath("codes.txt");
    writeFile(codes, "A\n");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));
    writeFile(dir.filePath("target"), "kept");
    // The same names for --write-settings and, with .pdf, for -o.
    for (const char* suffix : {"", ".pdf"}) {
        const QByteArray end(suffix);
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo" + end)).constData(), 0600), 0);
        ASSERT_EQ(::symlink("target", QFile::encodeName(dir.filePath("link" + end)).constData()), 0);
    }
    struct Case {
        const char* name;
        const char* reason; // nullptr: written
    } cases[] = {{"fifo", "not a regular file"}, {"link", nullptr}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Only root can make a device node: /dev/full's twin, which a root run once replaced.
    if (::geteuid() == 0 &&
        ::mknod(QFile::encodeName(dir.filePath("full")).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
        ::mknod(QFile::encodeName(dir.filePath("full.pdf")).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        all.push_back({"full", "not a regular file"});
    const QStringList kinds[] = {{"--write-settings"}, {"-o"}};
    for (const QStringList& kind : kinds) {
        for (const Case& c : all) {
            SCOPED_TRACE(kind.join(' ').toStdString() + " " + c.name);
            const QString target = dir.filePath(c.name) + (kind[0] == "-o" ? ".pdf" : "");
            QElapsedTimer timer;
            timer.start();
            const Outcome r =
                labelsheet(QStringList{"--symbology", "code39", "--data", codes} + kind + QStringList{target});
            EXPECT_LT(timer.elapsed(), 30000) << "no wait on the FIFO";
            if (c.reason) {
                EXPECT_EQ(r.status, 1) << r.err.toStdString();
                EXPECT_EQ(QString::fromLocal8Bit(r.err).trimmed(),
                          QStringLiteral("labelsheet: cannot write %1: %2").arg(target, c.reason));
                EXPECT_FALSE(S_ISREG(modeOf(target)));
            } else {
                EXPECT_EQ(r.status, 0) << r.err.toStdString();
                EXPECT_TRUE(S_ISREG(modeOf(target)));
                EXPECT_EQ(readFile(dir.filePath("target")), "kept");
                QFile::remove(target);
                ASSERT_EQ(::symlink("target", QFile::encodeName(target).constData()), 0);
            }
        }
    }
    // A folder, as before.
    const Outcome r = labelsheet({"--symbology", "code39", "--data", codes, "--write-settings", dir.filePath("folder")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(QString::fromLocal8Bit(r.err).trimmed(),
              QStringLiteral("labelsheet: cannot write %1: Is a directory").arg(dir.filePath("folder")));
}

namespace {

// Each label's text on each page of a PDF, "L1 L2 | L3" for two pages.
QString pagesOfWords(const QString& pdf) {
    QStringList pages;
    for (const pdfprobe::Word& w : pdfprobe::words(pdf)) {
        while (pages.size() < w.page)
            pages << QString();
        QString& page = pages[w.page - 1];
        page += (page.isEmpty() ? "" : " ") + w.text;
    }
    return pages.join(" | ");
}

} // namespace

TEST(LabelsheetOutput, APdfInPartsHoldsEveryPageOnceInOrder) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("s.pdf");
    // One label a page: page k holds line k.
    auto args = [&](int perFile) {
        return QStringList{"--symbology", "code39",   "--data", "-",  "--labels-per-row",
                           "1",           "--rows",   "1",      "-o", pdf,
                           "--pages-per-file", QString::number(perFile)};
    };
    struct Case {
        int lines, perFile;
        QStringList parts; // each part's pages' words
    } cases[] = {
        {7, 3, {"L1 | L2 | L3", "L4 | L5 | L6", "L7"}},
        {6, 3, {"L1 | L2 | L3", "L4 | L5 | L6"}}, // a full last part: no empty one after it
        {2, 1, {"L1", "L2"}},
        {3, 5, {"L1 | L2 | L3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 pages, %2 a file").arg(c.lines).arg(c.perFile).toStdString());
        const Outcome r = labelsheet(args(c.perFile), lines(c.lines));
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        QStringList names, found;
        for (int k = 1; k <= int(c.parts.size()); ++k)
            names << QStringLiteral("s-%1.pdf").arg(k, 4, 10, QLatin1Char('0'));
        // An earlier run's later parts go with the whole new run.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
        for (const QString& name : names)
            found << pagesOfWords(dir.filePath(name)).remove(QLatin1Char('*'));
        EXPECT_EQ(found, c.parts);
        EXPECT_TRUE(r.err.contains(names.first().toUtf8())) << r.err.toStdString();
    }
    // No PDF at all: one label makes one part, no other name.
    Outcome r = labelsheet(args(2), "A\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(pdfprobe::pageCount(dir.filePath("s-0001.pdf")), 1);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(LabelsheetOutput, APdfInPartsThatFailsLeavesNoNewFile) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("s.pdf");
    const QStringList args{"--symbology", "code39", "--data", "-", "--labels-per-row", "1", "--rows", "1",
                           "-o", pdf, "--pages-per-file", "2"};
    Outcome r = labelsheet(args, lines(6, "OLD"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const auto before = snapshot(dir.path());
    ASSERT_EQ(before.size(), 3);
    const qint64 part = QFileInfo(dir.filePath("s-0001.pdf")).size();

    // Room for the first part and half the next: the run fails at its second file, and the earlier run's
    // three files stay as they were, none replaced, nothing added.
    QProcessEnvironment env = runEnvironment();
    env.insert("LD_PRELOAD", FILE_FAULT_SHIM);
    env.insert("LABELS_FAULT_FULL", dir.path());
    env.insert("LABELS_FAULT_ROOM", QString::number(part + part / 2));
    r = labelsheet(args, lines(9, "NEW"), -1, env);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("No space left on device")) << r.err.toStdString();
    EXPECT_EQ(snapshot(dir.path()), before);

    // With room, the same run replaces them all.
    r = labelsheet(args, lines(9, "NEW"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(snapshot(dir.path()).size(), 5);
    EXPECT_EQ(pdfprobe::pageCount(dir.filePath("s-0005.pdf")), 1);
}

TEST(LabelsheetOutput, ProgressShowsOnATerminalOnlyAndIsErasedAtTheEnd) {
    // Enough labels on one thread for a run of more than a second.
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    writeFile(data, lines(600000, "A"));
    const QString run = QStringLiteral("%1 --symbology code39 --data %2 --labels-per-row 3 --rows 8 "
                                       "--vpitch 35 --threads 1 -o %3")
                            .arg(QStringLiteral(LABELSHEET_EXE), data, dir.filePath("p.pdf"));
    // Standard error a pipe: not a byte of progress.
    QProcess pipe;
    pipe.setProcessEnvironment(runEnvironment());
    QElapsedTimer timer;
    timer.start();
    pipe.start("bash", {"-c", run});
    ASSERT_TRUE(pipe.waitForFinished(120000));
    const qint64 elapsed = timer.elapsed();
    ASSERT_EQ(pipe.exitCode(), 0);
    const QByteArray piped = pipe.readAllStandardError();
    EXPECT_FALSE(piped.contains('\r')) << piped.toStdString();
    EXPECT_FALSE(piped.contains("labels a second")) << piped.toStdString();
    if (elapsed < 1500)
        GTEST_SKIP() << "the run took " << elapsed << " ms: too short to show progress on a terminal";

    // On a terminal (script(1) gives the run one): the line, rewritten in place, then erased before the
    // run's last line.
    QProcess tty;
    tty.setProcessEnvironment(runEnvironment());
    tty.start("script", {"-qfec", run + " 2>&1 >/dev/null", "/dev/null"});
    tty.closeWriteChannel();
    ASSERT_TRUE(tty.waitForFinished(120000));
    ASSERT_EQ(tty.exitCode(), 0);
    const QByteArray shown = tty.readAllStandardOutput();
    EXPECT_TRUE(shown.contains(" labels a second")) << shown.left(2000).toStdString();
    EXPECT_TRUE(QRegularExpression(" [1-9][0-9]* pages, [1-9][0-9]* labels, [1-9][0-9]* labels a second")
                    .match(QString::fromLatin1(shown))
                    .hasMatch())
        << shown.left(2000).toStdString();
    const qsizetype erased = shown.lastIndexOf("\r\033[K");
    EXPECT_GT(erased, shown.lastIndexOf("labels a second"));
    EXPECT_TRUE(shown.mid(erased).contains("600000 labels printed")) << shown.mid(erased).toStdString();
}
