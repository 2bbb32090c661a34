// labelsheet's command line: accepted forms, the values they give, and every usage error with its cause.
#include "apps/labelsheet/batch_options.h"

#include <QSizeF>
#include <gtest/gtest.h>

namespace {
ParsedCommandLine parse(QStringList args) {
    args.prepend(QStringLiteral("labelsheet"));
    return parseBatchCommandLine(args);
}
using Action = ParsedCommandLine::Action;
} // namespace

TEST(BatchOptions, DefaultsAreThePrograms) {
    const auto r = parse({"--symbology", "gtin13", "--data", "codes.txt", "-o", "out.pdf"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    const BatchOptions& o = r.options;
    EXPECT_EQ(o.symbology, SymbologyKind::Gtin13);
    EXPECT_EQ(o.dataPath, "codes.txt");
    EXPECT_TRUE(o.settingsPath.isEmpty());
    EXPECT_EQ(o.output, OutputKind::Pdf);
    EXPECT_EQ(o.outputPath, "out.pdf");
    EXPECT_TRUE(o.pageSize.isEquivalentTo(QPageSize(QPageSize::A4)));
    // A fresh sheet, one label a line, nothing shifted: what the two programs do.
    EXPECT_EQ(o.start, 0);
    EXPECT_EQ(o.copies, 1);
    EXPECT_EQ(o.offsetXMm, 0);
    EXPECT_EQ(o.offsetYMm, 0);
    EXPECT_FALSE(o.overrides.labelsPerRow || o.overrides.rows || o.overrides.topMm || o.overrides.leftMm ||
                 o.overrides.hgapMm || o.overrides.vpitchMm || o.overrides.lineThicknessMm);
    EXPECT_FALSE(o.check);
    EXPECT_FALSE(o.listSkipped);
    EXPECT_EQ(o.encoding, DataEncoding::Auto);
    EXPECT_EQ(o.threads, 0); // one per core
    const auto one = parse({"--symbology", "gtin13", "--data", "d", "-o", "out.pdf", "--threads", "1"});
    ASSERT_EQ(one.action, Action::Run) << one.text.toStdString();
    EXPECT_EQ(one.options.threads, 1);
}

TEST(BatchOptions, EncodingNames) {
    const QStringList ok{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf", "--encoding"};
    const struct {
        const char* name;
        DataEncoding encoding;
    } cases[] = {{"utf-8", DataEncoding::Utf8},         {"UTF-8", DataEncoding::Utf8},
                 {"utf8", DataEncoding::Utf8},          {"windows-1252", DataEncoding::Windows1252},
                 {"cp1252", DataEncoding::Windows1252}, {"auto", DataEncoding::Auto},
                 {"utf-16le", DataEncoding::Utf16Le},   {"UTF-16BE", DataEncoding::Utf16Be}};
    for (const auto& c : cases) {
        const auto r = parse(ok + QStringList{c.name});
        ASSERT_EQ(r.action, Action::Run) << c.name << ": " << r.text.toStdString();
        EXPECT_EQ(r.options.encoding, c.encoding) << c.name;
    }
}

TEST(BatchOptions, ColumnsAndCheckDigits) {
    const QStringList ok{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf"};
    struct Case {
        QStringList args;
        int number;
        const char* name;
        bool header;
        QChar delimiter; // null: decided from the data
    } cases[] = {
        {{"--column", "2"}, 2, "", false, {}},
        {{"--column", "3", "--delimiter", "tab"}, 3, "", false, u'\t'},
        {{"--column", "1", "--delimiter", "TAB"}, 1, "", false, u'\t'},
        {{"--column", "1", "--delimiter", "\t"}, 1, "", false, u'\t'},
        {{"--column", "1", "--delimiter", ";"}, 1, "", false, u';'},
        {{"--column", "1", "--delimiter", ","}, 1, "", false, u','},
        {{"--column", "gtin", "--header"}, 0, "gtin", true, {}},
        {{"--column", "2", "--header"}, 2, "", true, {}}, // a number stays a number with a header
        {{"--column", " Article code ", "--header"}, 0, "Article code", true, {}},
    };
    for (const Case& c : cases) {
        const auto r = parse(ok + c.args);
        ASSERT_EQ(r.action, Action::Run) << c.args.join(' ').toStdString() << ": " << r.text.toStdString();
        EXPECT_EQ(r.options.column.number, c.number);
        EXPECT_EQ(r.options.column.name, QString::fromUtf8(c.name));
        EXPECT_EQ(r.options.column.header, c.header);
        EXPECT_EQ(r.options.column.delimiter, c.delimiter);
        EXPECT_TRUE(r.options.column.given());
    }
    const auto plain = parse(ok);
    EXPECT_FALSE(plain.options.column.given());
    EXPECT_FALSE(plain.options.addCheckDigit);
    EXPECT_TRUE(parse(ok + QStringList{"--add-check-digit"}).options.addCheckDigit);
}

TEST(BatchOptions, EveryOptionReachesItsField) {
    const auto r = parse({"--symbology=code39",
                          "--data=-",
                          "--settings",
                          "lintra.inf",
                          "--labels-per-row",
                          "3",
                          "--rows",
                          "-2",
                          "--top",
                          "12.5",
                          "--left",
                          ".325",
                          "--hgap",
                          "1e-05",
                          "--vpitch",
                          "35",
                          "--line-thickness",
                          "0.5",
                          "-o",
                          "Sheet.PNG",
                          "--dpi",
                          "600",
                          "--page-size",
                          "letter",
                          "--start",
                          "7",
                          "--copies",
                          "2",
                          "--offset-x",
                          "-1.5",
                          "--offset-y",
                          "0.25",
                          "--skipped"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    const BatchOptions& o = r.options;
    EXPECT_EQ(o.symbology, SymbologyKind::Code39);
    EXPECT_EQ(o.dataPath, "-");
    EXPECT_EQ(o.settingsPath, "lintra.inf");
    EXPECT_EQ(o.overrides.labelsPerRow, 3);
    EXPECT_EQ(o.overrides.rows, -2); // held as the settings file would hold it
    EXPECT_EQ(o.overrides.topMm, 12.5f);
    EXPECT_EQ(o.overrides.leftMm, 0.325f);
    EXPECT_EQ(o.overrides.hgapMm, 1e-05f);
    EXPECT_EQ(o.overrides.vpitchMm, 35.0f);
    EXPECT_EQ(o.overrides.lineThicknessMm, 0.5f);
    EXPECT_EQ(o.output, OutputKind::Png);
    EXPECT_EQ(o.dpi, 600);
    EXPECT_TRUE(o.pageSize.isEquivalentTo(QPageSize(QPageSize::Letter)));
    EXPECT_EQ(o.start, 7);
    EXPECT_EQ(o.copies, 2);
    EXPECT_EQ(o.offsetXMm, -1.5);
    EXPECT_EQ(o.offsetYMm, 0.25);
    EXPECT_TRUE(o.listSkipped);
}

TEST(BatchOptions, PrinterCheckAndCustomPage) {
    auto r = parse({"--symbology", "gtin13", "--data", "d", "--printer", "Office"});
    ASSERT_EQ(r.action, Action::Run);
    EXPECT_EQ(r.options.output, OutputKind::Printer);
    EXPECT_EQ(r.options.printerName, "Office");

    // --check needs no output.
    r = parse({"--symbology", "gtin13", "--data", "d", "--check", "--page-size", "100x150"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    EXPECT_TRUE(r.options.check);
    EXPECT_NEAR(r.options.pageSize.size(QPageSize::Millimeter).width(), 100, 1e-9);
    EXPECT_NEAR(r.options.pageSize.size(QPageSize::Millimeter).height(), 150, 1e-9);
}

TEST(BatchOptions, HelpAndVersion) {
    for (const char* flag : {"--help", "-h"}) {
        const auto r = parse({flag});
        EXPECT_EQ(r.action, Action::Help) << flag;
        EXPECT_TRUE(r.text.contains("--symbology")) << flag;
        EXPECT_TRUE(r.text.contains("--offset-x")) << flag;
    }
    for (const char* flag : {"--version", "-V"}) {
        const auto r = parse({flag});
        EXPECT_EQ(r.action, Action::Version) << flag;
        EXPECT_TRUE(r.text.startsWith("labelsheet ")) << flag;
    }
}

TEST(BatchOptions, UsageErrorsNameTheirCause) {
    const QStringList ok{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf"};
    struct Case {
        QStringList args;
        const char* expected; // part of the message
    } cases[] = {
        {{}, "--symbology is required"},
        {{"--symbology", "ean8", "--data", "d", "-o", "x.pdf"}, "unknown symbology 'ean8'"},
        {{"--symbology", "gtin13", "--data", "d"}, "no output"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.ps"}, "must end in .pdf or .png"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf", "--printer", "P"}, "not both"},
        {ok + QStringList{"--line-thickness", "0.4"}, "code39 only"},
        {{"--symbology", "code39", "--data", "d", "-o", "x.pdf", "--line-thickness", "0"},
         "at least 0.1 (mm)"},
        {ok + QStringList{"--rows", "40000"}, "--rows: 40000 is outside -32768..32767"},
        {ok + QStringList{"--labels-per-row", "2.5"}, "not a whole number"},
        {ok + QStringList{"--top", "abc"}, "--top: 'abc' is not a number"},
        {ok + QStringList{"--left", "inf"}, "not a number"},
        {ok + QStringList{"--hgap", "nan"}, "not a number"},
        {ok + QStringList{"--vpitch", "1e39"}, "out of range"},
        {ok + QStringList{"--start", "-1"}, "--start: -1 is outside"},
        {ok + QStringList{"--copies", "0"}, "--copies: 0 is outside"},
        {ok + QStringList{"--dpi", "600"}, "PNG output only"},
        {ok + QStringList{"--threads", "0"}, "--threads: 0 is outside 1..256"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.png", "--threads", "2"}, "PDF output only"},
        {{"--symbology", "gtin13", "--data", "d", "--printer", "P", "--threads", "2"}, "PDF output only"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.png", "--dpi", "0"}, "--dpi: 0 is outside"},
        {ok + QStringList{"--page-size", "B99"}, "unknown page size 'B99'"},
        {ok + QStringList{"--frobnicate"}, "Unknown option 'frobnicate'"},
        {ok + QStringList{"--top"}, "Missing value after '--top'"},
        {ok + QStringList{"stray"}, "unexpected argument 'stray'"},
        {ok + QStringList{"--top", "1", "--top", "2"}, "--top given more than once"},
        {{"--symbology", "gtin13", "--data", "", "-o", "x.pdf"}, "--data: empty file name"},
        {ok + QStringList{"--encoding", "latin-9"}, "--encoding: unknown encoding 'latin-9'"},
        {{"--symbology", "code39", "--data", "d", "-o", "x.pdf", "--add-check-digit"},
         "--add-check-digit applies to gtin13 only"},
        {ok + QStringList{"--header"}, "--header applies to --column only"},
        {ok + QStringList{"--delimiter", ";"}, "--delimiter applies to --column only"},
        {ok + QStringList{"--column", "0"}, "--column: 0 is outside 1..1000000"},
        {ok + QStringList{"--column", ""}, "--column: give a column number"},
        {ok + QStringList{"--column", "gtin"}, "--column gtin: a column name needs --header"},
        {ok + QStringList{"--column", "2", "--delimiter", "|"}, "--delimiter: '|' is not one of , ; tab"},
        {{"--symbology", "ean8", "--data", "d", "-o", "x.pdf"},
         "unknown symbology 'ean8' (use code39 or gtin13)"},
        {{"--symbology", "code39", "--data", "d", "-o", "x.pdf", "--upc-a"},
         "--upc-a applies to gtin13 only"},
        {{"--symbology", "code39", "--data", "d", "-o", "x.pdf", "--keep-wrong-check-digits"},
         "--keep-wrong-check-digits applies to gtin13 only"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf", "--upc-a", "--add-check-digit"},
         "--upc-a and --add-check-digit read 12-digit lines two ways: give one"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf", "--no-snap"},
         "--no-snap applies to --printer only"},
        {{"--symbology", "gtin13", "--data", "d", "--printer", "P", "--no-snap", "--snap-dpi", "300"},
         "give either --snap-dpi or --no-snap, not both"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.png", "--pages-per-file", "2"},
         "--pages-per-file applies to PDF output only"},
        {{"--symbology", "gtin13", "--data", "d", "--printer", "P", "--pages-per-file", "2"},
         "--pages-per-file applies to PDF output only"},
        {{"--symbology", "gtin13", "--data", "d", "--check", "--pages-per-file", "2"},
         "--pages-per-file applies to PDF output only"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf", "--pages-per-file", "0"},
         "--pages-per-file: 0 is outside 1..1000000"},
        {{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf", "--pages-per-job", "2"},
         "--pages-per-job applies to --printer only"},
        {{"--symbology", "gtin13", "--data", "d", "--printer", "P", "--pages-per-job", "x"},
         "--pages-per-job: "},
        {{"--symbology", "gtin13", "--data", "d", "--write-settings", "q.inf", "--upc-a"},
         "leave out --column, --add-check-digit, --upc-a and --keep-wrong-check-digits"},
    };
    for (const Case& c : cases) {
        const auto r = parse(c.args);
        EXPECT_EQ(r.action, Action::UsageError) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.expected)))
            << c.args.join(' ').toStdString() << "\n  got: " << r.text.toStdString();
        EXPECT_TRUE(r.text.contains("--help")) << "points to the help";
    }
}

TEST(BatchOptions, PrinterProfilesAndOrigin) {
    // Kept and shown without a sheet; the values given, the rest 0.
    auto r = parse({"--save-profile", "Office", "--offset-x", "-1.2", "--snap-dpi", "300"});
    ASSERT_EQ(r.action, Action::SaveProfile) << r.text.toStdString();
    EXPECT_EQ(r.options.profileQueue, "Office");
    EXPECT_EQ(r.options.offsetXMm, double(-1.2f));
    EXPECT_EQ(r.options.offsetYMm, 0);
    EXPECT_EQ(r.options.barWidthReductionMm, 0);
    EXPECT_EQ(r.options.snapDpi, 300);
    // A head of 8 dots a mm: 203.2 dpi, given so or as dots a mm.
    for (const char* head : {"203.2", "8dpmm", "8DPMM"}) {
        SCOPED_TRACE(head);
        r = parse({"--save-profile", "Office", "--snap-dpi", head});
        ASSERT_EQ(r.action, Action::SaveProfile) << r.text.toStdString();
        EXPECT_DOUBLE_EQ(r.options.snapDpi, 203.2);
    }
    r = parse({"--measure-calibration", "scan.png", "--printer-dpi", "12dpmm", "--annotate", "found.png"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    EXPECT_DOUBLE_EQ(r.options.printerDpi, 304.8);
    EXPECT_EQ(r.options.annotatePath, "found.png");
    r = parse({"--show-profile=Office"});
    ASSERT_EQ(r.action, Action::ShowProfile) << r.text.toStdString();
    EXPECT_EQ(r.options.profileQueue, "Office");
    // On a queue: which profile options the command line gave, the origin, the profile switch.
    r = parse({"--symbology", "gtin13", "--data", "d", "--printer", "Office", "--offset-y", "0",
               "--bar-width-reduction", "0.04", "--origin", "paper", "--no-profile"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    EXPECT_FALSE(r.options.given.offsetX);
    EXPECT_TRUE(r.options.given.offsetY) << "given as 0, which still overrides a profile";
    EXPECT_TRUE(r.options.given.reduction);
    EXPECT_FALSE(r.options.given.snapDpi);
    EXPECT_EQ(r.options.origin, BatchOptions::Origin::Paper);
    EXPECT_TRUE(r.options.noProfile);
    r = parse({"--symbology", "gtin13", "--data", "d", "--printer", "Office"});
    EXPECT_EQ(r.options.origin, BatchOptions::Origin::Printable);
    EXPECT_FALSE(r.options.noProfile);

    struct Case {
        QStringList args;
        const char* message;
    };
    const QStringList sheet{"--symbology", "gtin13", "--data", "d"};
    const Case errors[] = {
        {{"--save-profile", "Office", "--data", "d"}, "--save-profile takes only --offset-x"},
        {{"--save-profile", "Office", "--printer", "Office"}, "--save-profile takes only"},
        {{"--save-profile", "Office", "--snap-dpi", "printer"}, "give --snap-dpi N"},
        {{"--save-profile", "Office", "--snap-dpi", "20"}, "--snap-dpi: 20 is outside 72..4800"},
        {{"--save-profile", "Office", "--snap-dpi", "2dpmm"}, "--snap-dpi: 2dpmm is outside 72..4800"},
        {{"--save-profile", "Office", "--snap-dpi", "fine"}, "--snap-dpi: 'fine' is not a resolution"},
        {{"--measure-calibration", "scan.png", "--annotate", ""}, "--annotate: empty file name"},
        {{"--save-profile", "Office", "--show-profile", "Office"}, "not both"},
        {{"--show-profile", "Office", "--offset-x", "1"}, "--show-profile takes no other option"},
        {{"--save-profile", "../x"}, "--save-profile: a printer queue name holds no '/'"},
        {{"--show-profile", ".."}, "--show-profile: '..' is not a printer queue name"},
        {{"--save-profile", "a\x1b[2Jb"}, "holds no control character"},
        {{"--save-profile", ""}, "a printer queue name is empty"},
        {sheet + QStringList{"-o", "x.pdf", "--origin", "paper"}, "--origin applies to --printer only"},
        {sheet + QStringList{"--check", "--origin", "paper"}, "--origin applies to --printer only"},
        {sheet + QStringList{"--printer", "Q", "--origin", "corner"},
         "--origin: 'corner' is neither printable nor paper"},
        {sheet + QStringList{"-o", "x.pdf", "--no-profile"}, "--no-profile applies to --printer only"},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto e = parse(c.args);
        EXPECT_EQ(e.action, Action::UsageError);
        EXPECT_TRUE(e.text.contains(QString::fromUtf8(c.message))) << e.text.toStdString();
    }
}

TEST(BatchOptions, SheetsListedNamedOrDescribed) {
    auto r = parse({"--list-sheets"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    EXPECT_TRUE(r.options.listSheets);
    EXPECT_EQ(r.options.listSheetsText, "");
    r = parse({"--list-sheets", "L71"});
    ASSERT_EQ(r.action, Action::Run);
    EXPECT_EQ(r.options.listSheetsText, "L71");

    r = parse({"--symbology", "gtin13", "--data", "d", "--sheet", " L7651 ", "--check"});
    ASSERT_EQ(r.action, Action::Run);
    EXPECT_EQ(r.options.sheetName, "L7651");
    EXPECT_FALSE(r.options.pageSizeGiven);

    // Without --first-label the grid stands in the middle of the page: (210 - 3 x 70) / 2 = 0 across,
    // (297 - 8 x 37) / 2 = 0.5 down.
    r = parse({"--symbology", "gtin13", "--data", "d", "--label", "70x37", "--pitch", "70x37", "--grid",
               "3x8", "-o", "x.pdf", "--outline"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    ASSERT_TRUE(r.options.sheet);
    EXPECT_EQ(r.options.sheet->name, "a4-3x8-70x37");
    EXPECT_DOUBLE_EQ(r.options.sheet->leftMm, 0);
    EXPECT_DOUBLE_EQ(r.options.sheet->topMm, 0.5);
    EXPECT_TRUE(r.options.outline);
    r = parse({"--symbology", "gtin13", "--data", "d", "--page-size", "Letter", "--label", "66.675x25.4",
               "--pitch", "69.85x25.4", "--grid", "3x10", "--first-label", "4.7625x12.7", "-o", "x.pdf"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    EXPECT_EQ(r.options.sheet->name, "letter-3x10-66.7x25.4");
    EXPECT_DOUBLE_EQ(r.options.sheet->leftMm, 4.7625);

    r = parse(
        {"--symbology", "code39", "--data", "d", "--sheet", "a4-3x8-70x37", "--write-settings", "l.inf"});
    ASSERT_EQ(r.action, Action::Run) << r.text.toStdString();
    EXPECT_EQ(r.options.writeSettingsPath, "l.inf");
}

TEST(BatchOptions, SheetUsageErrors) {
    const QStringList ok{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf"};
    const QStringList described{"--label", "70x37", "--pitch", "70x37", "--grid", "3x8"};
    struct Case {
        QStringList args;
        const char* expected;
    } cases[] = {
        {{"--list-sheets", "a", "b"}, "one TEXT at most"},
        {{"--list-sheets", "--symbology", "gtin13"}, "leave out --symbology"},
        {ok + QStringList{"--sheet", "a4-3x8-70x37"} + described, "either --sheet or --label"},
        {ok + QStringList{"--sheet", ""}, "empty sheet name"},
        {ok + QStringList{"--label", "70x37", "--grid", "3x8"},
         "needs all of --label WxH, --pitch XxY and --grid"},
        {ok + QStringList{"--label", "70", "--pitch", "70x37", "--grid", "3x8"},
         "not two numbers joined by 'x'"},
        {ok + QStringList{"--label", "70xinf", "--pitch", "70x37", "--grid", "3x8"}, "not a number"},
        {ok + QStringList{"--label", "70x37", "--pitch", "70x37", "--grid", "3x8x1"}, "not columns x rows"},
        {ok + QStringList{"--label", "70x37", "--pitch", "70x37", "--grid", "0x8"},
         "--grid: 0 is outside 1..1000"},
        {ok + QStringList{"--label", "70x37", "--pitch", "60x37", "--grid", "3x8"},
         "labels on top of each other"},
        {ok + described + QStringList{"--first-label", "1x1"}, "past the 210x297 mm page"},
        {ok + QStringList{"--label", "70x37", "--pitch", "70x37", "--grid", "3x9"},
         "past the 210x297 mm page"},
        {ok + QStringList{"--outline"}, "--outline draws a sheet's labels"},
        {ok + QStringList{"--write-settings", "q.inf"}, "leave out -o, --check and --calibration"},
        {{"--symbology", "gtin13", "--data", "d", "--check", "--write-settings", "q.inf"},
         "instead of printing"},
        {{"--symbology", "gtin13", "--data", "d", "--write-settings", ""},
         "--write-settings: empty file name"},
        {{"--symbology", "gtin13", "--data", "d", "--write-settings", "q.inf", "--column", "2"},
         "leave out --column, --add-check-digit"},
        {{"--symbology", "gtin13", "--data", "d", "--write-settings", "q.inf", "--add-check-digit"},
         "leave out --column, --add-check-digit"},
    };
    for (const Case& c : cases) {
        const auto r = parse(c.args);
        EXPECT_EQ(r.action, Action::UsageError) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.expected)))
            << c.args.join(' ').toStdString() << "\n  got: " << r.text.toStdString();
    }
}

// What shops and label tools call the symbologies; the readings of 12 digits; what a settings file cannot
// hold.
TEST(BatchOptions, SymbologyNamesReadingsAndWhatSettingsCannotHold) {
    struct Case {
        const char* name;
        SymbologyKind kind;
    } names[] = {{"code39", SymbologyKind::Code39}, {"code-39", SymbologyKind::Code39},
                 {"CODE39", SymbologyKind::Code39}, {"gtin13", SymbologyKind::Gtin13},
                 {"ean13", SymbologyKind::Gtin13},  {"ean-13", SymbologyKind::Gtin13},
                 {"EAN-13", SymbologyKind::Gtin13}, {"gtin-13", SymbologyKind::Gtin13}};
    for (const Case& c : names) {
        const auto r = parse({"--symbology", c.name, "--data", "d", "-o", "x.pdf"});
        ASSERT_EQ(r.action, Action::Run) << c.name << ": " << r.text.toStdString();
        EXPECT_EQ(r.options.symbology, c.kind) << c.name;
    }
    const QStringList gtin{"--symbology", "gtin13", "--data", "d", "-o", "x.pdf"};
    EXPECT_TRUE(parse(gtin + QStringList{"--upc-a"}).options.upcA);
    EXPECT_TRUE(parse(gtin + QStringList{"--keep-wrong-check-digits"}).options.keepWrongCheckDigits);
    EXPECT_FALSE(parse(gtin).options.upcA || parse(gtin).options.keepWrongCheckDigits);
    const auto onQueue = parse({"--symbology", "gtin13", "--data", "d", "--printer", "P", "--no-snap"});
    EXPECT_TRUE(onQueue.options.noSnap);
    EXPECT_FALSE(onQueue.options.originGiven);
    EXPECT_TRUE(parse({"--symbology", "gtin13", "--data", "d", "--printer", "P", "--origin", "printable"})
                    .options.originGiven);

    const QStringList write{"--symbology", "gtin13", "--data",           "d",
                            "--sheet",     "L7160",  "--write-settings", "q.inf"};
    EXPECT_TRUE(parse(write).options.notInSettings.isEmpty());
    const auto dropped =
        parse(write + QStringList{"--start", "3", "--copies", "2", "--offset-x", "1", "--offset-y", "-1"});
    ASSERT_EQ(dropped.action, Action::Run) << dropped.text.toStdString();
    EXPECT_EQ(dropped.options.notInSettings,
              (QStringList{"--start", "--copies", "--offset-x", "--offset-y"}));
    // The queue the window program prints on: its grid is written for that queue.
    EXPECT_EQ(parse(write + QStringList{"--printer", "Office"}).action, Action::Run);
}
