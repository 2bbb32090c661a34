// labelsheet as a Unix tool: exit statuses, one clear message per bad input, and never a file (or a half
// file) under the requested name when the run fails.
#include "support/child_test.h"
#include "support/pdf_probe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status = -1;
    QString out, err;
};

QProcessEnvironment runEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No printer server but the one a test names: a machine's own queues must not change the outcome.
    env.insert("CUPS_SERVER", "/nonexistent/cups.sock");
    return env;
}

Outcome run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(runEnvironment());
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

Outcome labelsheet(const QStringList& args, const QByteArray& input = {}) {
    return run(QStringLiteral(LABELSHEET_EXE), args, input);
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(LabelsheetCli, HelpVersionAndSummary) {
    Outcome r = labelsheet({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("--symbology")) << r.out.toStdString();
    r = labelsheet({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("labelsheet ")) << r.out.toStdString();

    QTemporaryDir dir;
    const QString pdf = dir.filePath("sheet.pdf");
    // Line 2 has 12 digits, line 3 a wrong check digit (expected 1), line 4 is blank.
    r = labelsheet({"--symbology", "gtin13", "--data", "-", "-o", pdf, "--skipped"},
                   "4006381333931\n400638133393\n4006381333930\n\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.err.split('\n', Qt::SkipEmptyParts),
        (QStringList{"labelsheet: line 2: skipped: 12 digits, not 13: --add-check-digit reads them as a "
                     "GTIN-13 without its check digit, --upc-a as a UPC-A code: '400638133393'",
                     "labelsheet: line 3: skipped: wrong check digit 0, expected 1: '4006381333930'",
                     "labelsheet: line 4: skipped: blank line: ''",
                     "labelsheet: 4 lines read, 1 label printed, 3 lines skipped, 1 page -> " + pdf}));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"sheet.pdf"});
    // Without --skipped, warnings and lines that held a code are still listed (blank lines only counted); a
    // wrong check digit kept as it stands is a warning.
    r = labelsheet({"--symbology", "gtin13", "--data", "-", "-o", pdf, "--keep-wrong-check-digits"},
                   "4006381333931\n400638133393\n4006381333930\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.err.split('\n', Qt::SkipEmptyParts),
        (QStringList{"labelsheet: line 2: skipped: 12 digits, not 13: --add-check-digit reads them as a "
                     "GTIN-13 without its check digit, --upc-a as a UPC-A code: '400638133393'",
                     "labelsheet: line 3: warning: wrong check digit 0, expected 1 (printed as it stands): "
                     "'4006381333930'",
                     "labelsheet: 3 lines read, 2 labels printed, 1 line skipped, 2 pages, 1 warning -> " +
                         pdf}));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    // The file gets the mode of a newly created file, not the temporary's private one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // PNG pages are numbered; nothing accepted writes nothing.
    r = labelsheet({"--symbology", "code39", "--data", "-", "-o", dir.filePath("p.png"), "--dpi", "50"},
                   "A\nB\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"p-1.png", "p-2.png", "sheet.pdf"}));
}

// A run with nothing to print has failed, so that `labelsheet ... && lp ...` stops at labelsheet: status 1,
// one line saying why, and no file, for every kind of output.
TEST(LabelsheetCli, ARunThatPrintsNoLabelFailsAndWritesNothing) {
    QTemporaryDir dir;
    const QString old = dir.filePath("old.pdf");
    writeFile(old, "an earlier run's file");
    QByteArray forty;
    for (int k = 0; k < 40; ++k)
        forty += "400638133393\n"; // 12 digits: skipped without --add-check-digit
    QStringList firstTenOfForty;
    for (int k = 1; k <= 10; ++k)
        firstTenOfForty << QStringLiteral("labelsheet: line %1: skipped: 12 digits, not 13: --add-check-digit "
                                          "reads them as a GTIN-13 without its check digit, --upc-a as a UPC-A "
                                          "code: '400638133393'")
                               .arg(k);
    firstTenOfForty << "labelsheet: no label printed: all 40 lines skipped (--skipped lists why)";
    struct Case {
        const char* name;
        QStringList args;
        QByteArray input;
        QStringList err;
    } cases[] = {
        {"blank lines to a PDF",
         {"--symbology", "code39", "-o", dir.filePath("none.pdf")},
         "  \n\n",
         {"labelsheet: no label printed: all 2 lines skipped (--skipped lists why)"}},
        // The first ten lines that held a code are shown, the rest counted.
        {"forty lines skipped to PNG pages",
         {"--symbology", "gtin13", "-o", dir.filePath("none.png")},
         forty,
         firstTenOfForty},
        {"one line, listed",
         {"--symbology", "gtin13", "-o", dir.filePath("none.pdf"), "--skipped"},
         "A\n",
         {"labelsheet: line 1: skipped: 1 characters after trimming spaces, not 13: 'A'",
          "labelsheet: no label printed: its only line was skipped"}},
        {"an empty data file",
         {"--symbology", "gtin13", "-o", dir.filePath("none.pdf")},
         "",
         {"labelsheet: no label printed: the data has no lines"}},
        // The file an earlier run left stays as it was.
        {"over an earlier file",
         {"--symbology", "code39", "-o", old},
         "\n",
         {"labelsheet: no label printed: its only line was skipped (--skipped lists why)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = labelsheet(QStringList{"--data", "-"} + c.args, c.input);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_EQ(r.err.split('\n', Qt::SkipEmptyParts), c.err);
        EXPECT_EQ(filesIn(dir.path()), QStringList{"old.pdf"});
    }
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "an earlier run's file");
}

TEST(LabelsheetCli, BadInputGivesOneMessageAFailingStatusAndNoFile) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt"), out = dir.filePath("out.pdf");
    writeFile(data, "4006381333931\n");
    // Never wrapping, 32768 labels take the column counter past 32767: the job fails half-way.
    QByteArray many;
    for (int i = 0; i < 32768; ++i)
        many += "4006381333931\n";
    struct Case {
        const char* name;
        QStringList args;
        QByteArray input;
        int status;
        QString message;
    } cases[] = {
        {"unknown symbology",
         {"--symbology", "ean8", "--data", data, "-o", out},
         {},
         2,
         "labelsheet: unknown symbology 'ean8' (use code39 or gtin13)"},
        {"missing data file",
         {"--symbology", "gtin13", "--data", dir.filePath("none.txt"), "-o", out},
         {},
         1,
         "labelsheet: File not found: " + dir.filePath("none.txt") + " (error 53)"},
        {"settings file that is a folder",
         {"--symbology", "gtin13", "--data", data, "--settings", dir.path(), "-o", out},
         {},
         1,
         "labelsheet: cannot read settings file " + dir.path() + ": it is a folder"},
        {"missing settings file",
         {"--symbology", "gtin13", "--data", data, "--settings", dir.filePath("q.inf"), "-o", out},
         {},
         1,
         "labelsheet: cannot read settings file " + dir.filePath("q.inf") + ": No such file or directory"},
        {"output folder that does not exist",
         {"--symbology", "gtin13", "--data", data, "-o", dir.filePath("no/x.pdf")},
         {},
         1,
         "labelsheet: output folder " + dir.filePath("no") + " does not exist"},
        // No server answers (the environment names a socket that is not there): that is the reason given.
        {"printer server that does not answer",
         {"--symbology", "gtin13", "--data", data, "--printer", "Nowhere"},
         {},
         1,
         "labelsheet: cannot reach the printer server /nonexistent/cups.sock: No such file or directory"},
        {"no data file at all",
         {"--symbology", "gtin13", "-o", out},
         {},
         2,
         "labelsheet: no data file: give --data FILE (or a settings file with a data path)"},
        {"start past the page",
         {"--symbology", "gtin13", "--data", data, "-o", out, "--start", "1"},
         {},
         2,
         "labelsheet: --start 1: a page holds only 1 cells"},
        {"an error half-way through the job",
         {"--symbology", "gtin13", "--data", "-", "-o", out, "--labels-per-row", "-1"},
         many,
         1,
         "labelsheet: Overflow (error 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = labelsheet(c.args, c.input);
        EXPECT_EQ(r.status, c.status);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0], c.message);
        // Usage errors add the pointer to --help; everything else is one line.
        EXPECT_EQ(lines.size(),
                  c.status == 2 && !c.message.contains("--start") && !c.message.contains("no data") ? 2 : 1)
            << r.err.toStdString();
        EXPECT_EQ(filesIn(dir.path()), QStringList{"codes.txt"});
    }

    // A failing run leaves the previous file under the requested name as it was.
    writeFile(out, "previous");
    const Outcome r =
        labelsheet({"--symbology", "gtin13", "--data", "-", "-o", out, "--labels-per-row", "-1"}, many);
    EXPECT_EQ(r.status, 1);
    QFile previous(out);
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_EQ(previous.readAll(), "previous");
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"codes.txt", "out.pdf"}));
}

TEST(LabelsheetCli, UnreadableSettingsFileAsAnOrdinaryUser) {
    // Root reads any file, so a root run drops to nobody.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString data = dir.filePath("codes.txt");
    const QString settings = dir.filePath("quarnel.inf"), out = dir.filePath("out.pdf");
    writeFile(data, "4006381333931\n");
    ASSERT_TRUE(QFile::setPermissions(data, QFileDevice::Permissions(0x6644)));
    writeFile(settings, "3,8,15,20,40,35,\"codes.txt\"\r\n");
    ASSERT_TRUE(QFile::setPermissions(settings, QFileDevice::Permissions()));

    QProcess p;
    startUnprivileged(p, QStringLiteral(LABELSHEET_EXE),
                      {"--symbology", "gtin13", "--data", data, "--settings", settings, "-o", out},
                      runEnvironment());
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()).trimmed(),
              "labelsheet: cannot read settings file " + settings + ": Permission denied");
    EXPECT_FALSE(QFile::exists(out));
}

TEST(LabelsheetCli, CheckPrintsNothingAndFailsOnADefect) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    writeFile(data, "4006381333931\n");
    // The programs' defaults (25 mm margins): clean.
    Outcome r = labelsheet({"--symbology", "gtin13", "--data", data, "--check"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.trimmed(), "labelsheet: check: no defect found");
    // 3 mm before the bars, under GTIN-13's 11 modules of 0.325 mm.
    r = labelsheet({"--symbology", "gtin13", "--data", data, "--check", "--left", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.split('\n', Qt::SkipEmptyParts),
              (QStringList{
                  "labelsheet: check: label 1 (page 1, row 1, column 1) has 3.000 mm of light space before "
                  "its bars; GTIN-13 (11 modules left, 7 right) needs 3.575 mm",
                  "labelsheet: check: 1 kind(s) of defect found"}));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"codes.txt"});
}

TEST(LabelsheetCli, SettingsFileInTheFormsTheProgramsRead) {
    // Code 39 at 0.4 mm: 208 modules make a label 83.2 mm wide, so the second column starts at
    // 12 + 83.2 + 8.5 = 103.7 mm; rows 30 mm apart; each text's top 11 mm below its row's top.
    struct Case {
        const char* line;
        double topMm;
    } cases[] = {
        {"\"2\",3,15,12,8.5,30,0.4,\"x\"", 15}, // a quoted count is the number
        {"2.5,3,15,12,8.5,30,0.4,\"x\"", 15},   // 2.5 rounds to the even 2
        {"2,3,1e-50,12,8.5,30,0.4,\"x\"", 0},   // below the smallest float: 0
    };
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt"), settings = dir.filePath("lintra.inf");
    const QString pdf = dir.filePath("sheet.pdf");
    writeFile(data, "R1A\nR1B\nR2A\nR2B\nR3A\nR3B\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeFile(settings, QByteArray(c.line) + "\r\n");
        const Outcome r =
            labelsheet({"--symbology", "code39", "--settings", settings, "--data", data, "-o", pdf});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const std::vector<pdfprobe::Word> words = pdfprobe::words(pdf);
        ASSERT_EQ(words.size(), 6u);
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(words[k].text.toStdString());
            EXPECT_EQ(words[k].page, 1);
            EXPECT_EQ(words[k].text, QStringLiteral("R%1%2").arg(k / 2 + 1).arg(k % 2 ? 'B' : 'A'));
            EXPECT_NEAR(words[k].xMinMm, k % 2 ? 103.7 : 12, 0.1);
            EXPECT_NEAR(words[k].yMinMm, c.topMm + 11 + 30 * (k / 2), 0.1);
        }
    }
}

TEST(LabelsheetCli, PrintRunsWarnOfADefectiveSheetAndStillPrint) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt"), pdf = dir.filePath("sheet.pdf");
    QByteArray page;
    for (int i = 0; i < 24; ++i)
        page += "4006381333931\n";
    writeFile(data, page);
    const QString summary = "labelsheet: 24 lines read, 24 labels printed, 0 lines skipped, 1 page -> " + pdf;
    const QString first = " (--check names the first)";
    // 24 labels, 3 a row, 8 rows; GTIN-13 labels are 30.875 mm wide, their first digit 2.125 mm left of the
    // bars, quiet zones 11 and 7 modules of 0.325 mm.
    struct Case {
        const char* name;
        QStringList grid;
        QStringList warnings;
    } cases[] = {
        // Rows 35 mm apart from 15 mm, 40 mm between labels: the README's sheet, sound.
        {"a sound sheet",
         {"--labels-per-row", "3", "--rows", "8", "--top", "15", "--left", "20", "--hgap", "40", "--vpitch",
          "35"},
         {}},
        // No gap and no pitch: the second and third label of each row stand against the one before (its
        // first digit on that one's end guard), and rows 2 to 8 lie on row 1.
        {"labels on top of one another",
         {"--labels-per-row", "3", "--rows", "8"},
         {"labelsheet: warning: 16 labels lack their quiet zone before the bars" + first,
          "labelsheet: warning: 16 labels lack their quiet zone after the bars" + first,
          "labelsheet: warning: 21 labels overlap the row above" + first,
          "labelsheet: warning: 16 labels overlap their neighbour on the left" + first}},
        // Row 8 starts at 15 + 7 x 40 = 295 mm of 297: its three labels run off the bottom.
        {"rows past the page",
         {"--labels-per-row", "3", "--rows", "8", "--top", "15", "--left", "20", "--hgap", "40", "--vpitch",
          "40"},
         {"labelsheet: warning: 3 labels run past the page edge" + first}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pdf);
        const Outcome r =
            labelsheet(QStringList{"--symbology", "gtin13", "--data", data, "-o", pdf} + c.grid);
        EXPECT_EQ(r.status, 0) << "printed as it is given";
        EXPECT_EQ(r.err.split('\n', Qt::SkipEmptyParts), c.warnings + QStringList{summary});
        EXPECT_EQ(pdfprobe::pageCount(pdf), 1);
    }
}

TEST(LabelsheetCli, CheckListsSkippedLinesOnRequestAndTakesLimitsAsTyped) {
    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    writeFile(data, "AB\n  \nCD\n");
    // 0.19 mm is Code 39's smallest module; held as the float nearest it, it passes.
    Outcome r = labelsheet({"--symbology", "code39", "--data", data, "--check", "--line-thickness", "0.19"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.trimmed(), "labelsheet: check: no defect found");
    r = labelsheet({"--symbology", "code39", "--data", data, "--check", "--skipped"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.split('\n', Qt::SkipEmptyParts),
              (QStringList{"labelsheet: line 2: skipped: blank line (spaces only): '  '",
                           "labelsheet: check: no defect found"}));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"codes.txt"});
}

TEST(LabelsheetCli, TextUnderTheBarsAsTheDataFileHoldsIt) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("sheet.pdf"), data = dir.filePath("codes.txt");
    const QString cafe = QStringLiteral("CAF\u00C9");
    // One label a page at the programs' 25 mm margins: the text's left edge is the symbol's, x = 25 mm.
    struct Case {
        const char* name;
        QStringList options;
        QByteArray input; // on standard input, or in the data file when --data names it
        QStringList words;
        double firstLeftMm, firstLeftToleranceMm;
    } cases[] = {
        // A file written on Windows: Windows-1252, decided from its content; the same from a pipe.
        {"Windows-1252 file", {"--data", data}, "CAF\xC9 1\r\n", {cafe, "1"}, 25, 0.1},
        {"Windows-1252 on standard input", {"--data", "-"}, "CAF\xC9 1\r\n", {cafe, "1"}, 25, 0.1},
        {"UTF-8 file", {"--data", data}, "CAF\xC3\x89 1\n", {cafe, "1"}, 25, 0.1},
        {"UTF-8 asked for",
         {"--data", data, "--encoding", "utf-8"},
         "CAF\xC9 1\n",
         {"CAF" + QString(QChar::ReplacementCharacter), "1"},
         25,
         0.1},
        {"Windows-1252 asked for",
         {"--data", data, "--encoding", "windows-1252"},
         "CAF\xC3\x89 1\n",
         {QStringLiteral("CAF\u00C3\u2030"), "1"},
         25,
         0.1},
        // Notepad's "Unicode": UTF-16 little-endian after its byte order mark; big-endian too, from a pipe.
        {"UTF-16 file",
         {"--data", data},
         QByteArray("\xFF\xFE"
                    "C\0A\0F\0\xC9\0 \0"
                    "1\0\r\0\n\0",
                    18),
         {cafe, "1"},
         25,
         0.1},
        {"UTF-16 big-endian on standard input",
         {"--data", "-"},
         QByteArray("\xFE\xFF\0C\0A\0F\0\xC9\0 \0"
                    "1\0\n",
                    16),
         {cafe, "1"},
         25,
         0.1},
        // A tab is printed as it stands, no tab stop: "A" stands a space's width right of the edge.
        {"leading tab", {"--data", data}, "\tAB\n", {"AB"}, 25, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(data, c.input);
        const Outcome r = labelsheet(QStringList{"--symbology", "code39", "-o", pdf} + c.options,
                                     c.options.contains("-") ? c.input : QByteArray());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        QStringList printed;
        const std::vector<pdfprobe::Word> words = pdfprobe::words(pdf);
        for (const pdfprobe::Word& w : words)
            printed << w.text;
        // As one line of text: a text drawn in several faces (U+FFFD comes from a fallback face) is extracted
        // as one span, which the reader may not split into words.
        EXPECT_EQ(printed.join(u' '), c.words.join(u' '));
        ASSERT_FALSE(words.empty());
        EXPECT_GE(words[0].xMinMm, c.firstLeftMm - 0.1);
        EXPECT_LT(words[0].xMinMm, c.firstLeftMm + c.firstLeftToleranceMm);
    }
}

// A character outside the Basic Multilingual Plane is one character in every message, as the label draws it:
// named once with its code point, later positions not shifted, a long line cut between characters.
TEST(LabelsheetCli, MessagesCountCharactersNotHalves) {
    QTemporaryDir dir;
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    Outcome r = labelsheet({"--symbology", "code39", "--data", "-", "-o", dir.filePath("x.pdf")},
                           ("A" + clef + "B*\n").toUtf8());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QStringList err = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 3) << r.err.toStdString();
    EXPECT_EQ(err[0], "labelsheet: line 1: warning: character 2 '" + clef +
                          "' (U+1D11E) is not in the Code 39 table (drawn as a blank module): 'A" + clef +
                          "B*'");
    EXPECT_EQ(err[1],
              "labelsheet: line 1: warning: character 4 '*' (U+002A) is not in the Code 39 table (drawn "
              "as a blank module): 'A" +
                  clef + "B*'");
    r = labelsheet({"--symbology", "code39", "--data", "-", "--check"}, ("A" + clef + "B\n").toUtf8());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("labelsheet: check: line 1: character 2 '" + clef +
                               "' (U+1D11E) is not in the Code 39 table (drawn as a blank module)\n"))
        << r.err.toStdString(); // counted once: no "(and 1 more)"
    // 70 characters: the line is shown as its first 57 and "...", never half a pair.
    QString seventy;
    for (int k = 0; k < 70; ++k)
        seventy += clef;
    r = labelsheet({"--symbology", "gtin13", "--data", "-", "--check", "--skipped"},
                   (seventy + "\n").toUtf8());
    QString shown;
    for (int k = 0; k < 57; ++k)
        shown += clef;
    EXPECT_TRUE(r.err.contains("labelsheet: line 1: skipped: 70 characters after trimming spaces, not 13: '" +
                               shown + "...'"))
        << r.err.toStdString();
}

TEST(LabelsheetCli, AProfileOutOfRangeIsRefusedByEveryRunOnItsQueue) {
    // A cut or hand-made profile: the run on its queue fails as a usage error before anything is drawn or
    // sent, naming the key and the value; --show-profile says the same; a misspelt name is warned by name.
    QTemporaryDir dir;
    const QString folder = dir.filePath("labelsheets/printers"), file = folder + "/Office";
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcessEnvironment env = runEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path());
    auto runWith = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LABELSHEET_EXE), args);
        p.closeWriteChannel();
        Outcome r;
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
            r.status = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    };
    writeFile(dir.filePath("codes.txt"), "4006381333931\n");
    const QStringList print{"--symbology", "gtin13", "--data", dir.filePath("codes.txt"),
                            "--printer",   "Office"};
    struct Case {
        QByteArray text;
        QString refusal;
    } cases[] = {{"offset-x = 3.4e38\n", "line 1: offset-x 3.4e+38 is outside -100..100 mm"},
                 {"# measured\noffset-y = 100000\n", "line 2: offset-y 100000 is outside -100..100 mm"},
                 {"snap-dpi = 50\n", "line 1: snap-dpi 50 is outside 72..4800 (0: no snapping)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        writeFile(file, c.text);
        const QString expected = "labelsheet: printer profile " + file + ": " + c.refusal + "\n";
        for (const QStringList& args :
             {print, print + QStringList{"--check"}, QStringList{"--show-profile", "Office"}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const Outcome r = runWith(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, expected);
            EXPECT_EQ(r.out, "");
        }
    }
    // Nor is such a profile saved.
    const Outcome saved = runWith({"--save-profile", "Office", "--offset-x", "150"});
    EXPECT_EQ(saved.status, 2);
    EXPECT_EQ(saved.err, "labelsheet: printer profile of Office: offset-x 150 is outside -100..100 mm\n");
    // A misspelt name: said, and the rest of the profile still applies.
    writeFile(file, "offset_x = 1.5\noffset-y = 2\n");
    const Outcome shown = runWith({"--show-profile", "Office"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, "--offset-x 0.00 --offset-y 2.00 --bar-width-reduction 0.00\n");
    EXPECT_EQ(shown.err, "labelsheet: warning: printer profile " + file +
                             ": line 1: unknown name 'offset_x', ignored\n");
}

TEST(LabelsheetCli, TheDelimiterIsDecidedFromSeveralRecordsAndSaid) {
    // A semicolon export whose names hold commas: the first line alone has more commas than semicolons.
    QTemporaryDir dir;
    const QString csv = dir.filePath("people.csv"), pdf = dir.filePath("labels.pdf");
    writeFile(csv, "Müller, Hans, Dr.;A-100;2,50\nSchmidt, Eva;B-200;3,10\n");
    Outcome r = labelsheet({"--symbology", "code39", "--data", csv, "--column", "2", "-o", pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("labelsheet: note: fields separated by ';', as the first records read "
                                 "(--delimiter sets it)\n"))
        << r.err.toStdString();
    QStringList texts;
    for (const pdfprobe::Word& w : pdfprobe::words(pdf))
        texts << w.text;
    EXPECT_EQ(texts, (QStringList{"A-100", "B-200"}));
    // --check says the same; a delimiter given is not a guess and is not said.
    r = labelsheet({"--symbology", "code39", "--data", csv, "--column", "2", "--check"});
    EXPECT_TRUE(r.err.contains("labelsheet: check: fields separated by ';'")) << r.err.toStdString();
    r = labelsheet({"--symbology", "code39", "--data", csv, "--column", "2", "--delimiter", ";", "-o", pdf});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.err.contains("fields separated")) << r.err.toStdString();
}

TEST(LabelsheetCli, WithoutHomeTheProfilesLieInThePasswordDatabasesHome) {
    // HOME unset (a service manager's start): the user's home from the password database, never
    // "//.config/...".
    QProcessEnvironment env = runEnvironment();
    env.remove("HOME");
    env.remove("XDG_CONFIG_HOME");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LABELSHEET_EXE), {"--show-profile", "No Such Queue"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    QString home = QFile::decodeName(user->pw_dir);
    while (home.endsWith('/'))
        home.chop(1);
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
              "labelsheet: no printer profile for No Such Queue (" + home +
                  "/.config/labelsheets/printers/No Such Queue)\n");
}
