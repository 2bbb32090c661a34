// labelsheet's job against the programs' own call of the job loop, and its counts and notes.
#include "apps/labelsheet/batch_plan.h"
#include "code39/code39_symbology.h"
#include "frame/job/csv_column.h"
#include "frame/testing/recording_printer.h"
#include "gtin13/gtin13_symbology.h"
#include "support/fixed_width_symbology.h"

#include <gtest/gtest.h>

namespace {

// Goes through the real command-line parser, so a test starts from what a user's arguments would
// give. EXPECT is used because ASSERT needs a function that returns void; a refused command line
// marks the test as failed, but options still come back.
BatchOptions optionsFor(SymbologyKind kind, const QStringList& extra = {}) {
    QStringList args{"labelsheet", "--symbology", symbologyName(kind), "--data", "d.txt", "-o", "x.pdf"};
    args += extra;
    const ParsedCommandLine parsed = parseBatchCommandLine(args);
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Run);
    return parsed.options;
}

// The sizes are compared first because the loop indexes b by a's length. ASSERT leaves this
// function at the first difference, so one call index is reported instead of a run of follow-on
// mismatches, and the calling test carries on. Coordinates must match exactly, without a
// tolerance.
void expectSameCalls(const RecordingPrinter& a, const RecordingPrinter& b) {
    ASSERT_EQ(a.calls().size(), b.calls().size());
    for (size_t i = 0; i < a.calls().size(); ++i) {
        const RecordedCall &x = a.calls()[i], &y = b.calls()[i];
        ASSERT_TRUE(x.kind == y.kind && x.x1 == y.x1 && x.y1 == y.y1 && x.x2 == y.x2 && x.y2 == y.y2 &&
                    x.colour == y.colour && x.scaleMode == y.scaleMode && x.fontSize == y.fontSize &&
                    x.text == y.text && x.sheet == y.sheet)
            << "call " << i;
    }
}

// Accepted and skipped lines of both kinds, enough to wrap rows and pages in a 2 x 2 grid.
const QStringList kCode39Lines{"abc", "", "   ", "A*B", "123456789012345", "x", "\tTAB", "LAST"};
// With default options four of the seven are accepted: the 12-digit line, the wrong check digit (0
// where 1 is due) and the letters are skipped, while the padded 5901234123457 passes once trimmed.
// CountsAndNotes names these lines by position, so reordering them changes its expected notes.
const QStringList kGtin13Lines{"4006381333931", "400638133393",  " 5901234123457 ", "4006381333930",
                               "ABCDEFGHIJKLM", "0000000000000", "9780306406157"};

} // namespace

TEST(BatchJob, DefaultOptionsMakeTheProgramsCallStream) {
    struct Case {
        SymbologyKind kind;
        const Symbology& symbology;
        RendererVariant renderer;
        QStringList lines;
        // nullopt means a run without a settings file. The records below differ by symbology: Code
        // 39's has eight fields, GTIN-13's has seven, without the 0.5.
        std::optional<QByteArray> settingsFile;
    } cases[] = {
        {SymbologyKind::Code39, code39Symbology(), kSettableWidthRenderer, kCode39Lines, std::nullopt},
        {SymbologyKind::Code39, code39Symbology(), kSettableWidthRenderer, kCode39Lines,
         QByteArray("2,2,12.5,7,3,40,0.5,\"d.txt\"\r\n")},
        {SymbologyKind::Gtin13, gtin13Symbology(), kFixedWidthRenderer, kGtin13Lines, std::nullopt},
        {SymbologyKind::Gtin13, gtin13Symbology(), kFixedWidthRenderer, kGtin13Lines,
         QByteArray("2,2,12.5,7,3,40,\"d.txt\"\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(symbologyName(c.kind).toStdString() + (c.settingsFile ? " with settings" : " defaults"));
        // The programs: their settings record, their symbology and renderer, the loop without options.
        Module1::SettingsRecord programSettings;
        // The flag is true for Code 39, whose record carries the additional field.
        if (c.settingsFile)
            Module1::parseSettingsLine(*c.settingsFile, c.kind == SymbologyKind::Code39, programSettings);
        // Set after parsing, so that it also holds in the cases without a settings file. It
        // repeats the --data value from optionsFor, because the two settings records are compared
        // as a whole below.
        programSettings.DataFile = "d.txt";
        RecordingPrinter programs;
        {
            // Each run reads through its own ListLines over the same strings, so how far one run
            // has read cannot shift the other.
            ListLines lines(c.lines);
            LabelState state;
            RunLabelJob(lines, c.symbology, c.renderer, programSettings, state, programs);
        }

        // quarnel prints a wrong check digit as it stands; labelsheet does when asked.
        const QStringList asQuarnel{"--keep-wrong-check-digits"};
        // Without the option the batch would skip 4006381333930 and print four GTIN-13 labels
        // where the programs print five, and the streams could not match.
        const BatchPlan plan = makeBatchPlan(
            optionsFor(c.kind, c.kind == SymbologyKind::Gtin13 ? asQuarnel : QStringList()), c.settingsFile);
        EXPECT_EQ(plan.settings, programSettings);
        RecordingPrinter batch;
        ListLines lines(c.lines);
        int notes = 0;
        runBatchJob(plan, lines, batch, [&](const LineNote&) { ++notes; });
        // Shows that the input did reach lines worth a note; the notes must leave the call stream
        // unchanged.
        EXPECT_GT(notes, 0);
        // Two empty recordings would also compare equal, so at least one drawn line is required
        // first.
        EXPECT_GT(programs.count(RecordedCall::Kind::Line), 0);
        expectSameCalls(programs, batch);
    }
}

TEST(BatchJob, CountsAndNotes) {
    struct Case {
        SymbologyKind kind;
        QStringList lines;
        QStringList extra; // command-line options
        // In order: lines read, labels, skipped, warnings, pages, text marks, group spaces; values
        // left out keep their defaults. Labels count copies: with --copies 2, four accepted lines
        // give 8, so labels and skipped add up to 11 for 7 lines.
        BatchSummary expected;
        QStringList notes; // "line: message", warnings marked "!"
    } cases[] = {
        // A wrong check digit is skipped: the label would not scan.
        {SymbologyKind::Gtin13,
         kGtin13Lines,
         {},
         {7, 4, 3, 0, 4},
         {"2: 12 digits, not 13: --add-check-digit reads them as a GTIN-13 without its check digit, --upc-a "
          "as a UPC-A code",
          "4: wrong check digit 0, expected 1", "5: not a number: character 1 is 'A'"}},
        {SymbologyKind::Gtin13,
         kGtin13Lines,
         {"--keep-wrong-check-digits"},
         {7, 5, 2, 1, 5},
         {"2: 12 digits, not 13: --add-check-digit reads them as a GTIN-13 without its check digit, --upc-a "
          "as a UPC-A code",
          "!4: wrong check digit 0, expected 1 (printed as it stands)",
          "5: not a number: character 1 is 'A'"}},
        // 2 x 2 cells: 4 accepted lines, 2 copies each and one empty start cell need 9 cells, 3 pages.
        {SymbologyKind::Gtin13,
         kGtin13Lines,
         {"--labels-per-row", "2", "--rows", "2", "--copies", "2", "--start", "1"},
         {7, 8, 3, 0, 3},
         {"2: 12 digits, not 13: --add-check-digit reads them as a GTIN-13 without its check digit, --upc-a "
          "as a UPC-A code",
          "4: wrong check digit 0, expected 1", "5: not a number: character 1 is 'A'"}},
        // A spreadsheet's export: the text mark and the printed groups are taken off; scientific notation
        // has lost the digits. 036000291452 is UPC-A's published example.
        {SymbologyKind::Gtin13,
         {"'4006381333931", "4 006381 333931", "4,00638E+12", "036000291452", "036000291453"},
         {"--upc-a"},
         {5, 3, 2, 0, 3, 1, 1},
         {"3: the spreadsheet turned the number into scientific notation and lost its digits: format the "
          "column as text before the export",
          "5: wrong UPC-A check digit 3, expected 2"}},
        {SymbologyKind::Code39,
         kCode39Lines,
         {"--labels-per-row", "3", "--rows", "8"},
         {8, 6, 2, 2, 1},
         {"2: empty line", "3: blank line (spaces only)",
          "!4: character 2 '*' (U+002A) is not in the Code 39 table (drawn as a blank module)",
          "!7: character 1 '\\t' (U+0009) is not in the Code 39 table (drawn as a blank module)"}},
        {SymbologyKind::Code39,
         {"", " "},
         {},
         {2, 0, 2, 0, 0},
         {"1: empty line", "2: blank line (spaces only)"}},
        // 12 digits get their check digit; the reasons for the others say that 12 would do.
        {SymbologyKind::Gtin13,
         {"400638133393", "4006381333931", "4006381333930", "40063813339", "40063813339X"},
         {"--add-check-digit"},
         {5, 2, 3, 0, 2},
         {"3: wrong check digit 0, expected 1", "4: 11 characters after trimming spaces, not 12 or 13",
          "5: not a number: character 12 is 'X'"}},
        // Spreadsheet records are named by the data line they begin on: the header and a quoted line break
        // take a line each.
        {SymbologyKind::Gtin13,
         {"name;gtin", "a;4006381333931", "\"two", "lines\";5901234123457", "no code", "b;12"},
         {"--column", "gtin", "--header"},
         {4, 2, 2, 0, 2},
         {"5: no column 2: the line has 1 field (delimiter ';')",
          "6: 2 characters after trimming spaces, not 13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        QStringList args{"labelsheet", "--symbology", symbologyName(c.kind), "--data", "d", "-o", "x.pdf"};
        const ParsedCommandLine parsed = parseBatchCommandLine(args + c.extra);
        // Fatal, because the counts would mean nothing for a refused command line; the parser's
        // text tells why it was refused.
        ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.text.toStdString();
        // No settings file, so the grid is the default one unless the extra options change it. The
        // default puts one label on a page (4 labels, 4 pages), while 3 x 8 holds all 6 Code 39
        // labels on one.
        const BatchPlan plan = makeBatchPlan(parsed.options, std::nullopt);
        RecordingPrinter printer;
        ListLines file(c.lines);
        // Filled only when --column is given. It reads through file, so it is declared after it
        // and destroyed before it, and it stays in this scope because the reference below may be
        // bound to it.
        std::optional<CsvColumnSource> columns;
        if (parsed.options.column.given())
            columns.emplace(file, parsed.options.column, "d");
        // The cast gives both branches the base type, so the conditional yields a reference to the
        // existing source and the job loop need not know which one it reads.
        LineSource& lines = columns ? static_cast<LineSource&>(*columns) : file;
        QStringList notes;
        const BatchSummary s = runBatchJob(plan, lines, printer, [&](const LineNote& n) {
            notes << QStringLiteral("%1%2: %3").arg(n.warning ? "!" : "").arg(n.lineNumber).arg(n.message);
        });
        EXPECT_EQ(s.linesRead, c.expected.linesRead);
        EXPECT_EQ(s.labels, c.expected.labels);
        EXPECT_EQ(s.skipped, c.expected.skipped);
        EXPECT_EQ(s.warnings, c.expected.warnings);
        EXPECT_EQ(s.pages, c.expected.pages);
        // The summary's page count is also held against the sheets the printer recorded, so a
        // wrong count cannot pass by agreeing with the table alone.
        EXPECT_EQ(s.pages, printer.sheets());
        EXPECT_EQ(s.textMarks, c.expected.textMarks);
        EXPECT_EQ(s.groupSpaces, c.expected.groupSpaces);
        // Comparing whole lists checks the number and order of the notes as well as their wording.
        EXPECT_EQ(notes, c.notes);
    }
}

TEST(BatchJob, EmptyStartCellIsOneStandardLabelWide) {
    // 208 modules at LineThickness for Code 39; 95 modules of 0.325 mm (30.875 mm) for GTIN-13.
    BatchOptions code39 = optionsFor(SymbologyKind::Code39);
    // 0.5 is exact in binary, so the float override loses nothing and 208 * 0.5 is exactly 104.0.
    code39.overrides.lineThicknessMm = 0.5f;
    EXPECT_DOUBLE_EQ(makeBatchPlan(code39, std::nullopt).job.emptyCellWidthMm, 104.0);
    EXPECT_DOUBLE_EQ(makeBatchPlan(optionsFor(SymbologyKind::Gtin13), std::nullopt).job.emptyCellWidthMm,
                     30.875);
}
