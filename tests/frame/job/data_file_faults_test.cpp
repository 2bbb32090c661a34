// The data file under faults while it prints: deleted, replaced, cut short or grown after the first label,
// a million lines, a 10 MB line, NUL bytes, a byte order mark, mixed line ends. The job prints what the file
// holds as it reads it, and never crashes or hangs.
#include "frame/job/data_file.h"
#include "frame/job/print_job.h"
#include "frame/testing/counting_printer.h"
#include "support/fixed_width_symbology.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

Module1::SettingsRecord sheetOf24() {
    Module1::SettingsRecord s;
    s.LabelsPerRow = 3;
    s.TotalRows = 8;
    s.VerticalSpace = 37;
    return s;
}

struct JobResult {
    int64_t labels = 0;
    QStringList firstTexts; // the accepted texts, the first few
    QString lastText;
    int64_t sheets = 0;
};

// Prints `path` with the fixed-width symbology on a counting surface; `atFirstLabel` runs when the first
// label is about to be composed, that is once the job has begun reading.
JobResult printFile(const QString& path, const std::function<void()>& atFirstLabel = {}) {
    JobResult result;
    const Module1::SettingsRecord settings = sheetOf24();
    LabelState state;
    CountingPrinter printer;
    JobOptions options;
    options.onLine = [&](int64_t, const QString&, const std::optional<QString>& text) {
        if (!text)
            return;
        if (result.firstTexts.size() < 8)
            result.firstTexts << *text;
        result.lastText = *text;
    };
    options.onLabel = [&](int64_t n, const LabelGrid&) {
        result.labels = n;
        if (n == 1 && atFirstLabel)
            atFirstLabel();
    };
    DataFile lines(path);
    RunLabelJob(lines, FixedWidthSymbology(), kFixedWidthRenderer, settings, state, printer, options);
    result.sheets = printer.sheets();
    EXPECT_EQ(printer.blackBoxes(), result.labels) << "one box per label";
    return result;
}

// Lines of exactly 10 bytes: nine digits and LF.
QByteArray numberedLines(int count) {
    QByteArray bytes;
    bytes.reserve(count * 10);
    for (int i = 0; i < count; ++i)
        bytes += QByteArray::number(i).rightJustified(9, '0') + '\n';
    return bytes;
}

} // namespace

TEST(DataFileFaults, FileChangedWhilePrinting) {
    constexpr int kLines =
        100000; // 1,000,000 bytes: far more than the reader holds when the first label prints
    QTemporaryDir dir;
    const QString path = dir.filePath("codes.txt");
    struct Case {
        const char* name;
        std::function<void()> change;
        int64_t labels;
        QString lastText;
    };
    const Case cases[] = {
        // An open file stays readable once its name is gone: the whole file prints.
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(path)); }, kLines, "000099999"},
        // Saved over by an editor (a new file renamed over the name): the file as opened prints.
        {"replaced",
         [&] {
             QSaveFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("new\n");
             ASSERT_TRUE(f.commit());
         },
         kLines, "000099999"},
        // Cut short in the middle of line 50,001: what is left prints, its last line as far as it goes; the
        // job ends normally.
        {"truncated", [&] { ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 50000 * 10 + 5), 0); },
         50001, "00005"},
        {"truncated to nothing", [&] { ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 0), 0); }, -1,
         ""},
        // Lines added before the reader reaches the end are read like the others.
        {"grown",
         [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("appended 1\nappended 2\n");
         },
         kLines + 2, "appended 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, numberedLines(kLines));
        const JobResult r = printFile(path, c.change);
        if (c.labels >= 0) {
            EXPECT_EQ(r.labels, c.labels);
            EXPECT_EQ(r.lastText, c.lastText);
        } else {
            // Whatever the reader had read before the cut prints; nothing after it.
            EXPECT_GE(r.labels, 1);
            EXPECT_LT(r.labels, kLines);
        }
        EXPECT_EQ(r.firstTexts.value(0), "000000000");
        EXPECT_EQ(r.sheets, (r.labels + 23) / 24);
    }
}

TEST(DataFileFaults, AMillionLinesAndA10MegabyteLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    {
        // A million lines ending in CR LF, LF and CR by turns.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        static const char* const ends[] = {"\r\n", "\n", "\r"};
        for (int i = 0; i < 1000000; ++i)
            f.write(QByteArray::number(i) + ends[i % 3]);
    }
    JobResult r = printFile(path);
    EXPECT_EQ(r.labels, 1000000);
    EXPECT_EQ(r.lastText, "999999");
    EXPECT_EQ(r.sheets, (1000000 + 23) / 24);

    // One line of 10 MiB between two short ones, without a final line end.
    writeFile(path, "first\n" + QByteArray(10 * 1024 * 1024, 'A') + "\nlast");
    qsizetype longest = 0;
    const Module1::SettingsRecord settings = sheetOf24();
    LabelState state;
    CountingPrinter printer;
    JobOptions options;
    QStringList texts;
    options.onLine = [&](int64_t, const QString& line, const std::optional<QString>&) {
        longest = std::max(longest, line.size());
        texts << line.left(5);
    };
    DataFile lines(path);
    RunLabelJob(lines, FixedWidthSymbology(), kFixedWidthRenderer, settings, state, printer, options);
    EXPECT_EQ(texts, (QStringList{"first", "AAAAA", "last"}));
    // Cut to the 4 MiB a line may hold.
    EXPECT_EQ(longest, 4 * 1024 * 1024);
    EXPECT_EQ(printer.blackBoxes(), 3);
}

TEST(DataFileFaults, ALineLongerThanFourMegabytesIsCutAndTheRestSkipped) {
    constexpr qsizetype kCap = 4 * 1024 * 1024; // the most a line holds, as documented
    const QByteArray a(kCap, 'A');
    struct Case {
        const char* name;
        QByteArray content;
        QList<qsizetype> sizes; // of the lines read
        QList<bool> cut;
    } cases[] = {
        {"exactly the cap", a + "\nnext", {kCap, 4}, {false, false}},
        {"one byte over, CR LF", a + "B\r\nnext", {kCap, 4}, {true, false}},
        {"20 MiB without a line end", QByteArray(20 * kCap / 4, 'A'), {kCap}, {true}},
        // A two-byte character across the cap is left out whole, not cut into a replacement character.
        {"a character across the cap", a.left(kCap - 1) + "\xC3\xA9\nnext", {kCap - 1, 4}, {true, false}},
        // Reads are 64 KiB: this CR is the last byte of one, its LF the first of the next.
        {"CR LF across two reads", QByteArray(80 * 65536 - 1, 'A') + "\r\nz", {kCap, 1}, {true, false}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("long.txt");
        writeFile(path, c.content);
        DataFile lines(path);
        QList<qsizetype> sizes;
        QList<bool> cut;
        while (const auto line = lines.nextLine()) {
            sizes << line->size();
            cut << lines.lastLineCut();
            EXPECT_FALSE(line->contains(QChar::ReplacementCharacter));
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST(DataFileFaults, OddBytesReachTheFilterAsText) {
    // The fixed-width symbology skips lines that start with "#", so a byte order mark kept as data would
    // turn the skipped first line into a label.
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList texts;
    };
    const QString nul(QChar(0));
    const Case cases[] = {
        {"byte order mark, then a skipped line",
         "\xEF\xBB\xBF"
         "#header\r\nA\r\n",
         {"A"}},
        {"byte order mark before the first code",
         "\xEF\xBB\xBF"
         "A\r\nB",
         {"A", "B"}},
        {"NUL bytes inside, alone and at the end",
         QByteArray("A\0B\n\0\nC\0", 8),
         {"A" + nul + "B", nul, "C" + nul}},
        {"mixed line ends and blank lines", "a\r\nb\nc\rd\r\r\ne", {"a", "b", "c", "d", "", "e"}},
        // Not UTF-8, so read as Windows-1252, where every byte is a character (FF FE only begins a
        // UTF-16 file at its very start).
        {"bytes that are not UTF-8",
         "\xC3(\n\xFF\xFE\n",
         {QStringLiteral("\u00C3("), QStringLiteral("\u00FF\u00FE")}},
        {"UTF-16 with its byte order mark", QByteArray("\xFF\xFE#\0h\0\r\0\n\0A\0\r\0\n\0", 16), {"A"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("odd.txt");
        writeFile(path, c.bytes);
        const JobResult r = printFile(path);
        EXPECT_EQ(r.firstTexts, c.texts);
        EXPECT_EQ(r.labels, c.texts.size());
    }
}
