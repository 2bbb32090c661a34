// labelsheet at the limits of what it prints: modules wider than the page and settings values no float
// holds are refused, a PNG page over the pixel limit is refused before drawing, and a process limit that
// lets few threads start still gives the same PDF; a page past its limit fails the run on any thread.
#include "support/child_test.h"
#include "support/pdf_probe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status = -1;
    QString err;
};

QProcessEnvironment runEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", "/nonexistent/cups.sock");
    return env;
}

Outcome finished(QProcess& p) {
    Outcome r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

Outcome labelsheet(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(runEnvironment());
    p.start(QStringLiteral(LABELSHEET_EXE), args);
    return finished(p);
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Threads of every process whose real user is `uid`: what RLIMIT_NPROC counts.
int threadsOf(uid_t uid) {
    int total = 0;
    QDirIterator it("/proc", {}, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString status = it.next() + "/status";
        const QByteArray text = readFile(status);
        int realUid = -1, threads = 0;
        for (const QByteArray& line : text.split('\n')) {
            if (line.startsWith("Uid:"))
                realUid = line.mid(4).simplified().split(' ').value(0).toInt();
            else if (line.startsWith("Threads:"))
                threads = line.mid(8).trimmed().toInt();
        }
        if (realUid == int(uid))
            total += threads;
    }
    return total;
}

} // namespace

TEST(LabelsheetLimits, ModulesWiderThanThePageAreRefused) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt"), settings = dir.filePath("lintra.inf"),
                  out = dir.filePath("out.pdf");
    writeFile(data, "ABC\n");
    writeFile(settings, "1,1,20,5,0,0,1e30,\"codes.txt\"\r\n");
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"--line-thickness", "2e7"}, "--line-thickness 2e+07 mm is wider than the page (210.0 mm)"},
        {{"--left", "-1e7", "--line-thickness", "1e7"},
         "--line-thickness 1e+07 mm is wider than the page (210.0 mm)"},
        {{"--line-thickness", "90", "--page-size", "80x200"},
         "--line-thickness 90 mm is wider than the page (80.0 mm)"},
        {{"--settings", settings},
         "settings file " + settings + ": LineThickness 1e+30 mm is wider than the page (210.0 mm)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r =
            labelsheet(QStringList{"--symbology", "code39", "--data", data, "-o", out} + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.trimmed(), "labelsheet: " + c.message);
        EXPECT_EQ(filesIn(dir.path()), (QStringList{"codes.txt", "lintra.inf"}));
    }
    // A 1 mm module on A4 prints, with the warning its missing quiet zone earns, and scans.
    const Outcome r = labelsheet(
        {"--symbology", "code39", "--data", data, "-o", out, "--line-thickness", "1", "--left", "1"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("labelsheet: warning: 1 label lacks its quiet zone before the bars"))
        << r.err.toStdString();
    QProcess render;
    render.start("pdftoppm", {"-r", "100", "-aa", "no", "-aaVector", "no", "-gray", "-png", "-singlefile",
                              out, dir.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(pdfprobe::decodeEach({dir.filePath("page.png")}), std::vector<QStringList>{{"ABC"}});
}

TEST(LabelsheetLimits, SettingsLineThicknessThatNoFloatHoldsIsRefused) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt"), settings = dir.filePath("lintra.inf"),
                  out = dir.filePath("out.pdf");
    writeFile(data, "ABC\n");
    const struct {
        QByteArray value;
        const char* reason; // nullptr: printed with the programs' 0.325 mm, as before
    } cases[] = {
        {"nan", "is not a number"},       {"NaN", "is not a number"},
        {"inf", "is not a number"},       {"-inf", "is not a number"},
        {"+infinity", "is not a number"}, {"1e308", "is out of range"},
        {"1e39", "is out of range"},      {"abc", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        writeFile(settings, "1,1,20,15,0,0," + c.value + ",\"codes.txt\"\r\n");
        const Outcome r =
            labelsheet({"--symbology", "code39", "--data", data, "--settings", settings, "-o", out});
        if (c.reason) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err.trimmed(), "labelsheet: settings file " + settings + ": LineThickness " +
                                           QString::fromLatin1(c.value) + ' ' + c.reason);
            EXPECT_FALSE(QFile::exists(out));
        } else {
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            QFile::remove(out);
        }
    }
    // A value before it that does not read stops the reading there: LineThickness is never read.
    writeFile(settings, "1,1,20,x,0,0,nan,\"codes.txt\"\r\n");
    EXPECT_EQ(labelsheet({"--symbology", "code39", "--data", data, "--settings", settings, "-o", out}).status,
              0);
}

TEST(LabelsheetLimits, PngPageOverThePixelLimitIsRefusedBeforeDrawing) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    writeFile(data, "ABC\nDEF\n");
    // 1000 mm at 2400 dpi: 1000 / 25.4 x 2400 = 94488 pixels a side, 8.9 GB of page.
    const Outcome r = labelsheet({"--symbology", "code39", "--data", data, "--dpi", "2400", "--page-size",
                                  "1000x1000", "-o", dir.filePath("t.png")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(
        r.err.startsWith("labelsheet: --dpi 2400: a PNG page of 94488 x 94488 pixels is over the limit "
                         "of 1000 million pixels (1000 x 1000 mm): lower --dpi or print to PDF\n"))
        << r.err.toStdString();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"codes.txt"});
}

TEST(LabelsheetLimits, APageOfAMillionLabelsIsRefusedNamingTheLimit) {
    // A page is kept whole until it ends: 1000 x 1000 cells of 0.2 mm labels took 4.4 GB. A grid of more
    // labels a page than labelsheet takes is refused before anything is read or drawn; a grid without a row
    // count (every label on one page) stops when the page's drawing passes its limit.
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray chunk;
        for (int k = 0; k < 1000000; ++k) {
            // GTIN-13 4006381xxxxxC: the check digit from the weights 1, 3.
            QByteArray code = "400638" + QByteArray::number(k).rightJustified(6, '0');
            int sum = 0;
            for (int i = 0; i < 12; ++i)
                sum += (code[i] - '0') * (i % 2 ? 3 : 1);
            chunk += code + char('0' + (10 - sum % 10) % 10) + '\n';
        }
        f.write(chunk);
    }
    const QString pdf = dir.filePath("page.pdf");
    const QStringList gtin{"--symbology", "gtin13", "--data", data, "-o", pdf};
    struct Case {
        const char* what;
        QStringList args;
        int status;
        const char* said;
    } cases[] = {
        {"a grid of 1000 x 1000",
         {"--labels-per-row", "1000", "--rows", "1000", "--top", "0", "--left", "0", "--hgap", "-30.675",
          "--vpitch", "0.2"},
         2,
         "labelsheet: a page of 1000 x 1000 = 1000000 labels is over the limit of 100000 labels a page: print "
         "them on more pages\n"},
        {"a sheet of 1000 x 1000", {"--grid", "1000x1000", "--label", "0.2x0.2", "--pitch", "0.2x0.2"}, 2,
         "labelsheet: a page of 1000 x 1000 = 1000000 labels is over the limit of 100000 labels a page: print "
         "them on more pages\n"},
        {"no row count",
         {"--labels-per-row", "1000", "--rows", "0", "--top", "0", "--left", "0", "--hgap", "-30.675",
          "--vpitch", "0.2"},
         1,
         "labelsheet: Printer error: page 1 holds more than 160 MiB of boxes, symbols and texts, the most a page "
         "may hold: print fewer labels on a page (error 482)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = labelsheet(gtin + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.endsWith(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_EQ(filesIn(dir.path()), QStringList{"codes.txt"});
    }
}

TEST(LabelsheetLimits, APageThatFillsUpPastTheFirstFailsAsOnOneThread) {
    // Page 1 holds 32767 labels of one character, page 2 as many of 300 (at 0.1 mm, some 160 characters of
    // each on the paper): page 2's drawing passes its limit. Its pages are composed on another thread than
    // the one that reads the lines; the run ends with the same message and status as on one thread, and
    // leaves no file.
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    writeFile(data, QByteArray("A\n").repeated(32767) + (QByteArray(300, 'A') + '\n').repeated(32767));
    const QString pdf = dir.filePath("page.pdf");
    const QStringList args{"--symbology", "code39", "--data", data, "--labels-per-row", "1", "--rows", "32767",
                           "--top", "0", "--left", "0", "--vpitch", "0.001", "--line-thickness", "0.1", "-o",
                           pdf};
    const QString said = "labelsheet: Printer error: page 2 holds more than 160 MiB of boxes, symbols and "
                         "texts, the most a page may hold: print fewer labels on a page (error 482)\n";
    for (const QStringList& threads :
         {QStringList{"--threads", "1"}, QStringList{}, QStringList{"--threads", "2"}}) {
        SCOPED_TRACE(threads.join(' ').toStdString());
        const Outcome r = labelsheet(args + threads);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.endsWith(said)) << r.err.toStdString();
        EXPECT_EQ(filesIn(dir.path()), QStringList{"codes.txt"});
    }
}

TEST(LabelsheetLimits, ThreadsTheSystemRefusesGiveTheSamePdf) {
    // Root ignores the process limit: the run drops to a user id of its own, whose threads the limit counts.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString data = dir.filePath("codes.txt");
    QByteArray lines;
    for (int k = 0; k < 60; ++k)
        lines += "CODE-" + QByteArray::number(k) + '\n';
    writeFile(data, lines);
    ASSERT_TRUE(QFile::setPermissions(data, QFileDevice::Permissions(0x6644)));
    const QString one = dir.filePath("one.pdf"), many = dir.filePath("many.pdf");
    const Outcome single = labelsheet({"--symbology", "code39", "--data", data, "--threads", "1", "-o", one});
    ASSERT_EQ(single.status, 0) << single.err.toStdString();

    // Room for the program and a few threads of the 64 asked for, as `ulimit -u` gives. As root the run has
    // a user id of its own, so the limit counts its threads alone; as an ordinary user it counts every
    // process of the user, which tests running beside this one start and end, so the room may shrink or
    // grow: the program copes with either. LeakSanitizer's own thread at the end would not, and is left out.
    const uid_t user = geteuid() == 0 ? 0 : geteuid();
    const rlim_t limit = rlim_t((user == 0 ? 0 : threadsOf(user)) + 16);
    QProcess p;
    p.setChildProcessModifier([limit] {
        const rlimit l{limit, limit};
        setrlimit(RLIMIT_NPROC, &l);
    });
    QProcessEnvironment env = runEnvironment();
    const QString lsan = env.value("LSAN_OPTIONS"), asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ':') + "detect_leaks=0");
    env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ':') + "detect_leaks=0");
    startUnderOwnUserId(p, QStringLiteral(LABELSHEET_EXE),
                        {"--symbology", "code39", "--data", data, "--threads", "64", "-o", many}, env);
    const Outcome r = finished(p);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(readFile(many) == readFile(one));
}
