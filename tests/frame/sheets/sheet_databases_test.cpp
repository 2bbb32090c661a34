// The readers of other programs' label databases, on small files of both formats written here: what each
// takes, what it leaves out and counts, files that do not parse, and cut or hostile ones.
#include "frame/sheets/sheet_databases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// LibreOffice's labels.xml: measures in 1/100 mm, "S;HDIST;VDIST;WIDTH;HEIGHT;LEFT;UPPER;COLS;ROWS;PW;PH".
const QByteArray kLabels = R"(<?xml version="1.0" encoding="UTF-8"?>
<manufacturers>
<manufacturer name="Testmaker A4">
    <label id="L0"><name>TM100 Address</name><measure>S;7000;3700;7000;3700;0;0;3;8;21000;29700</measure></label>
    <label id="L1"><name>TM101/TM901 Cards, turned page</name><measure>S;7420;3500;7420;3500;0;0;4;6;29700;21000</measure></label>
    <label id="L2"><name>TM102 Endless</name><measure>C;8890;2540;8890;2300;1105;0;1;1;11100;2540</measure></label>
    <label id="L3"><name>TM103 Round stickers</name><measure>S;4600;4600;4000;4000;1600;1350;4;6;21000;29700</measure></label>
    <label id="L4"><name>TM104 CD-Etiketten</name><measure>S;11700;15200;11700;11700;4650;2100;1;2;21000;29700</measure></label>
    <label id="L5"><name>TM105 past the paper</name><measure>S;7000;3800;7000;3800;0;0;3;8;21000;29700</measure></label>
    <label id="L6"><name>TM106 on top of each other</name><measure>S;6000;3700;7000;3700;0;0;3;8;21000;29700</measure></label>
    <label id="L7"><name>TM107 no numbers</name><measure>S;a;b;c</measure></label>
    <label id="L8"><name>TM108 nan</name><measure>S;nan;3700;7000;3700;0;0;3;8;21000;29700</measure></label>
    <label id="L9"><name>TM109 a million rows</name><measure>S;7000;0;7000;0;0;0;3;1000000;21000;29700</measure></label>
    <label id="L10"><name>Index&#9;tabs&#133;next line&#x202E;turned in the name</name><measure>S;10500;4233;10500;4233;0;2150;2;6;21000;29700</measure></label>
    <label id="L11"><name>TM111 rounded-off figures</name><measure>S;7000;3713;7000;3713;0;0;3;8;21000;29700</measure></label>
</manufacturer>
</manufacturers>
)";

// glabels' templates: lengths with units, points when none; equivalents by part within a brand.
const QByteArray kTemplates = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Glmaker" part="G7160" size="A4" _description="Address Labels">
    <Meta category="label"/>
    <Label-rectangle id="0" width="63.5mm" height="38.1mm" round="2mm" x_waste="0mm" y_waste="0mm">
      <Markup-margin size="1mm"/>
      <Layout nx="3" ny="7" x0="7.2mm" y0="15.15mm" dx="66.04mm" dy="38.1mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Glmaker" part="G5160" size="US-Letter" _description="Inch labels">
    <Label-rectangle id="0" width="2.625in" height="1in" round="0.0625in">
      <Layout nx="3" ny="10" x0="0.25in" y0="0.5in" dx="2.75in" dy="1in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Glmaker" part="G-PT" size="Other" width="595.276" height="841.89" description="Points">
    <Label-rectangle id="0" width="198.425" height="102.047">
      <Layout nx="3" ny="8" x0="" y0="12.557" dx="198.425" dy="102.047"/>
    </Label-rectangle>
  </Template>
  <Template brand="Glmaker" part="G-ROUND" size="A4" _description="Round">
    <Label-round id="0" radius="20mm"><Layout nx="4" ny="6" x0="16mm" y0="13.5mm" dx="46mm" dy="46mm"/></Label-round>
  </Template>
  <Template brand="Glmaker" part="G-CD" size="A4" _description="CD">
    <Label-cd id="0" radius="58.5mm" hole="8.5mm"><Layout nx="1" ny="2" x0="46.5mm" y0="21mm" dx="0" dy="152mm"/></Label-cd>
  </Template>
  <Template brand="Glmaker" part="G-TWO" size="A4" _description="Two grids">
    <Label-rectangle id="0" width="50mm" height="20mm">
      <Layout nx="1" ny="5" x0="10mm" y0="10mm" dx="50mm" dy="20mm"/>
      <Layout nx="1" ny="5" x0="100mm" y0="10mm" dx="50mm" dy="20mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Glmaker" part="G-PAPER" size="Tabloid" _description="A paper glabels has, we do not">
    <Label-rectangle id="0" width="50mm" height="20mm"><Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/></Label-rectangle>
  </Template>
  <Template brand="Glmaker" part="G-BAD" size="A4" _description="No number">
    <Label-rectangle id="0" width="wide" height="20mm"><Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/></Label-rectangle>
  </Template>
  <Template brand="Glmaker" part="G-NOWHERE" equiv="G-MISSING"/>
</Glabels-templates>
)";

// Another file's equivalent of the first file's template.
const QByteArray kEquivalents = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Glmaker" part="J8160" equiv="G7160"/>
</Glabels-templates>
)";

// A LibreOffice profile's own labels, in both forms its registry writes.
const QByteArray kRegistry = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Labels/Manufacturer/org.openoffice.Office.Labels:Labels['My shop']/org.openoffice.Office.Labels:LabelType['_0']"><prop oor:name="Name" oor:op="fuse"><value>SHOP1 Shelf labels</value></prop></item>
<item oor:path="/org.openoffice.Office.Labels/Manufacturer/org.openoffice.Office.Labels:Labels['My shop']/org.openoffice.Office.Labels:LabelType['_0']"><prop oor:name="Measure" oor:op="fuse"><value>S;5100;3000;5000;3000;500;3000;4;8;21000;29700</value></prop></item>
<item oor:path="/org.openoffice.Office.Labels/Manufacturer"><node oor:name="Nested" oor:op="replace"><node oor:name="_0" oor:op="replace"><prop oor:name="Measure" oor:op="fuse"><value>S;10000;5000;10000;5000;500;2350;2;5;21000;29700</value></prop><prop oor:name="Name" oor:op="fuse"><value>NEST2 Parcels</value></prop></node></node></item>
</oor:items>
)";

// Matches the code exactly, case included, and gives the first entry that has it. The pointer
// leads into d.entries, so d must outlive it and stay unchanged. A null result is an answer the
// tests use too, to show that a label was left out.
const SheetEntry* entryWithCode(const SheetDatabases& d, const QString& code) {
    for (const SheetEntry& e : d.entries)
        if (e.aliases.contains(code))
            return &e;
    return nullptr;
}

// Of the nine tab-separated fields formatSheetEntry writes, these are numbers 2 to 6 counted from
// 0: page, grid, label size, left and top margin, pitch. Name and codes before them, description
// and origin after them, are compared on their own.
QString figures(const SheetEntry& e) {
    return formatSheetEntry(e).section('\t', 2, 6);
}

} // namespace

TEST(SheetDatabases, LibreOfficeLabelsTakenAndLeftOut) {
    const SheetDatabases d = parseSheetDatabases({{"labels.xml", kLabels}});
    // A label left out is no problem in this sense: it only raises one of the three counts below,
    // while problems holds the files that could not be used.
    EXPECT_EQ(d.problems, QStringList());
    // Its measure begins with C where the sheets' begin with S.
    EXPECT_EQ(d.rolls, 1);          // TM102
    // Both would pass as grids: TM103 ends at 16 + 3 x 46 + 40 = 194 mm across and 13.5 + 5 x 46 +
    // 40 = 283.5 mm down, within A4. They must be told apart before the soundness check, or they
    // would be offered as rectangular labels.
    EXPECT_EQ(d.notRectangular, 2); // TM103, TM104
    // In turn: 8 x 38 = 304 mm on a 297 mm page, a pitch of 60 mm under a width of 70 mm, letters
    // for figures, nan, and a million rows of no height.
    EXPECT_EQ(d.unsound, 5);        // TM105 to TM109
    // The counts and the entries together account for the twelve labels of the file: 1 + 2 + 5 +
    // 4. A label with two codes is still one entry.
    ASSERT_EQ(d.entries.size(), 4u);
    struct Row {
        const char* code;
        // In millimetres, a hundredth of the file's numbers: 7420 is read as 74.2.
        const char* figures; // page, CxR, WxH, LEFTxTOP, PITCH as --list-sheets prints them
        // The generic name rounds to a tenth of a millimetre where the figures keep the
        // hundredths, so 37.13 gives 37.1 in the name.
        const char* name;
    } rows[] = {
        {"TM100", "a4\t3x8\t70x37\t0x0\t70x37", "a4-3x8-70x37"},
        // A4 turned is no page name: its size.
        {"TM101", "297x210\t4x6\t74.2x35\t0x0\t74.2x35", "297x210-4x6-74.2x35"},
        {"TM901", "297x210\t4x6\t74.2x35\t0x0\t74.2x35", "297x210-4x6-74.2x35"},
        // 8 rows of 37.13 end 0.04 mm past the paper: the hundredths' rounding, kept.
        {"TM111", "a4\t3x8\t70x37.13\t0x0\t70x37.13", "a4-3x8-70x37.1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        // TM101 and TM901 lead to the same entry, as both codes stand before the first space of
        // one name.
        const SheetEntry* e = entryWithCode(d, r.code);
        ASSERT_TRUE(e);
        EXPECT_EQ(figures(*e), r.figures);
        EXPECT_EQ(e->sheet.name, r.name);
        EXPECT_EQ(e->origin, SheetOrigin::LibreOffice);
        EXPECT_EQ(e->maker, "Testmaker A4");
        // The check allows a small overrun: TM111's 8 x 37.13 = 297.04 mm passes on a 297 mm page,
        // while TM105's 304 mm was refused above.
        EXPECT_FALSE(sheetProblem(e->sheet));
    }
    EXPECT_EQ(entryWithCode(d, "TM101")->description, "Testmaker A4 TM101/TM901 Cards, turned page");
    // A name without a code, its tab, next-line and right-to-left characters made spaces: one line of nine
    // fields.
    const SheetEntry& index = d.entries[2];
    EXPECT_EQ(index.aliases, QStringList());
    EXPECT_EQ(index.description, "Testmaker A4 Index tabs next line turned in the name");
    // A tab kept from the name would make a tenth field, and the line could no longer be read back
    // as a catalogue entry.
    EXPECT_EQ(formatSheetEntry(index).split('\t').size(), 9);
    EXPECT_EQ(formatSheetEntry(index).section('\t', 7),
              "Testmaker A4 Index tabs next line turned in the name\tlibreoffice");
}

TEST(SheetDatabases, GlabelsTemplatesInEveryUnitAndEquivalentsAcrossFiles) {
    // The files go in as one call because J8160 in the second names G7160 in the first. Parsed
    // alone, b.template would have an equivalent of nothing.
    const SheetDatabases d = parseSheetDatabases({{"a-templates.xml", kTemplates},
                                                  {"b.template", kEquivalents},
                                                  {"paper-sizes.xml", "<Glabels-paper-sizes/>"}});
    // The paper sizes file is well-formed XML with another root element, so it adds neither an
    // entry nor a problem.
    EXPECT_EQ(d.problems, QStringList());
    // The template with two grids has rectangular labels, but one entry can hold only one grid. It
    // counts once, not once per grid.
    EXPECT_EQ(d.notRectangular, 3); // round, CD, two grids
    EXPECT_EQ(d.unsound, 3);        // unknown paper, a width that is no number, an equivalent of nothing
    EXPECT_EQ(d.rolls, 0);
    struct Row {
        const char* code;
        const char* figures;
    } rows[] = {
        {"G7160", "a4\t3x7\t63.5x38.1\t7.2x15.15\t66.04x38.1"},
        {"J8160", "a4\t3x7\t63.5x38.1\t7.2x15.15\t66.04x38.1"},
        // Inches, and US Letter.
        {"G5160", "letter\t3x10\t66.675x25.4\t6.35x12.7\t69.85x25.4"},
        // Points when no unit is given, the page's size in points, an empty x0 as 0.
        {"G-PT", "a4\t3x8\t70x36\t0x4.43\t70x36"},
    };
    // J8160 gets an entry of its own instead of becoming a second code of G7160, which would leave
    // three entries here.
    ASSERT_EQ(d.entries.size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const SheetEntry* e = entryWithCode(d, r.code);
        ASSERT_TRUE(e);
        // The conversions traced: 2.625 in x 25.4 = 66.675 mm, and 12.557 points x 25.4 / 72 =
        // 4.43 mm. The page given as 595.276 x 841.89 points comes to 210 x 297 mm and so is
        // recognised as a4.
        EXPECT_EQ(figures(*e), r.figures);
        EXPECT_EQ(e->origin, SheetOrigin::Glabels);
        EXPECT_EQ(e->maker, "Glmaker");
    }
    // An equivalent takes the description and figures of the template it names, but keeps its own
    // part number in the text.
    EXPECT_EQ(entryWithCode(d, "J8160")->description, "Glmaker J8160 Address Labels");
}

TEST(SheetDatabases, LibreOfficeProfilesOwnLabels) {
    const SheetDatabases d = parseSheetDatabases({{"registrymodifications.xcu", kRegistry}});
    EXPECT_EQ(d.problems, QStringList());
    // The unrelated FirstRun item is passed over. The first label's name and measure stand in two
    // separate items, joined by their common path; the second label has both in one nested node,
    // the measure ahead of the name.
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[0].aliases, QStringList{"SHOP1"});
    EXPECT_EQ(d.entries[0].maker, "My shop");
    // The measure gives the pitch first and the label size after it: 5100;3000 is the pitch 51x30
    // and 5000;3000 the label 50x30. Swapped, the pitch would be less than the width.
    EXPECT_EQ(figures(d.entries[0]), "a4\t4x8\t50x30\t5x30\t51x30");
    EXPECT_EQ(d.entries[1].aliases, QStringList{"NEST2"});
    // In the nested form the maker is the name of the outer node, here Nested.
    EXPECT_EQ(d.entries[1].description, "Nested NEST2 Parcels");
    EXPECT_EQ(figures(d.entries[1]), "a4\t2x5\t100x50\t5x23.5\t100x50");
}

TEST(SheetDatabases, AFileThatDoesNotParseIsLeftOutWithOneProblem) {
    // Good labels before the fault count for nothing: the file is left out whole.
    QByteArray broken = kLabels;
    // The file now ends inside an unfinished start tag, so the parser meets the fault only after
    // it has read all the labels. That is what makes the missing TM100 below a real test of
    // leaving the file out whole.
    broken.replace("</manufacturer>\n</manufacturers>", "</manufacturer>\n<manufacturer");
    const SheetDatabases d =
        parseSheetDatabases({{"broken.xml", broken}, {"empty.xml", ""}, {"t.xml", kTemplates}});
    ASSERT_EQ(d.problems.size(), 2) << d.problems.join('\n').toStdString();
    // Only the start and the end are compared, since the words between them may be the XML
    // parser's own.
    EXPECT_TRUE(d.problems[0].startsWith("broken.xml line ")) << d.problems[0].toStdString();
    EXPECT_TRUE(d.problems[0].endsWith(": left out")) << d.problems[0].toStdString();
    EXPECT_TRUE(d.problems[1].startsWith("empty.xml line 1: not a readable label database"));
    EXPECT_FALSE(entryWithCode(d, "TM100"));
    // The fault stays with its file: the templates after the two bad files are still read.
    EXPECT_TRUE(entryWithCode(d, "G7160"));
}

// Every cut of every file, and bytes changed all along them: no crash, and what is read is a sound sheet.
TEST(SheetDatabases, CutAndDamagedFilesGiveSoundSheetsOnly) {
    for (const QByteArray& file : {kLabels, kTemplates, kRegistry}) {
        // Steps of 7 keep the number of parses down. The first cut, at 0, leaves an empty file.
        for (qsizetype cut = 0; cut < file.size(); cut += 7) {
            QByteArray damaged = file;
            // The eight characters are ones that matter to XML or to the measures. As 7 and 8 have
            // no common factor, the steps go through all of them: cut 0 writes 9, cut 7 the
            // hyphen, cut 14 the x. The write detaches damaged from file, which stays whole for
            // the next round.
            damaged[cut] = "9<>\"&;x-"[cut % 8];
            for (const QByteArray& content : {file.left(cut), damaged}) {
                const SheetDatabases d = parseSheetDatabases({{"f.xml", content}, {"g.xml", kEquivalents}});
                // Only f.xml can fail to parse. When the damage takes G7160 away, the equivalent
                // in g.xml is counted as unsound, which is no problem entry.
                EXPECT_LE(d.problems.size(), 1);
                for (const SheetEntry& e : d.entries) {
                    EXPECT_FALSE(sheetProblem(e.sheet)) << formatSheetEntry(e).toStdString();
                    // Damage may alter names as well, so the nine fields are checked here too.
                    EXPECT_EQ(formatSheetEntry(e).split('\t').size(), 9);
                }
            }
        }
    }
}

TEST(SheetDatabases, ReadsFoldersAndFilesAndSaysWhichCannotBeRead) {
    QTemporaryDir dir;
    // The file is closed, and so written out, when f goes out of scope, before anything reads it.
    // A failed ASSERT_TRUE returns from the lambda only, and the test goes on.
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // The folder must exist before the writes into it, because QFile creates no folders.
    ASSERT_TRUE(QDir(dir.path()).mkpath("templates"));
    write("templates/maker-templates.xml", kTemplates);
    write("templates/mine.template", kEquivalents);
    write("templates/notes.txt", "not read: neither .xml nor .template");
    write("labels.xml", kLabels);
    ASSERT_TRUE(QDir(dir.path()).mkpath("a-folder.xml"));
    // One path is a file, one a folder whose files are picked by their endings, and one does not
    // exist.
    const SheetDatabases d = readSheetDatabases(
        {dir.filePath("labels.xml"), dir.filePath("templates"), dir.filePath("missing.xml")});
    // The missing path is passed over silently, so a list of usual places can be read on a machine
    // that has only some of them.
    EXPECT_EQ(d.problems, QStringList());
    EXPECT_TRUE(entryWithCode(d, "TM100"));
    EXPECT_TRUE(entryWithCode(d, "J8160"));
    // Four from labels.xml, three from the templates, and J8160, whose template is in another file
    // of the same folder.
    EXPECT_EQ(d.entries.size(), 8u);
    // A file in the list that is a folder of no templates gives nothing; one that is unreadable says so
    // (unless this user reads every file, as root does).
    write("locked.xml", kLabels);
    // Permissions are taken away only after the content is written; the other way round, the write
    // itself could fail.
    QFile::setPermissions(dir.filePath("locked.xml"), QFileDevice::Permissions());
    const SheetDatabases locked =
        readSheetDatabases({dir.filePath("locked.xml"), dir.filePath("a-folder.xml")});
    // Opening the file here finds out whether the permissions bind this user, with no need to ask
    // who it is.
    if (!QFile(dir.filePath("locked.xml")).open(QIODevice::ReadOnly)) {
        ASSERT_EQ(locked.problems.size(), 1);
        EXPECT_TRUE(
            locked.problems[0].startsWith("cannot read label database " + dir.filePath("locked.xml")));
    } else {
        EXPECT_EQ(locked.problems, QStringList());
    }
}

TEST(SheetDatabases, WhereTheyAre) {
    // Given the variable, the list is just its paths, split at the colons and in their order.
    qputenv("LABELS_SHEET_DATABASES", "/a/labels.xml:/b/templates");
    EXPECT_EQ(sheetDatabasePaths(), (QStringList{"/a/labels.xml", "/b/templates"}));
    // Set but empty is not the same as unset: it switches the databases off, while unset falls
    // back to the usual places below.
    qputenv("LABELS_SHEET_DATABASES", "");
    EXPECT_EQ(sheetDatabasePaths(), QStringList());
    qunsetenv("LABELS_SHEET_DATABASES");
    qputenv("XDG_CONFIG_HOME", "/home/u/.config");
    qputenv("XDG_DATA_DIRS", "/usr/share");
    // The first path is fixed. The two under /home/u/.config follow XDG_CONFIG_HOME and the two
    // under /usr/share follow XDG_DATA_DIRS. Paths are listed without regard to whether anything
    // is there.
    EXPECT_EQ(sheetDatabasePaths(),
              (QStringList{"/usr/lib/libreoffice/share/labels/labels.xml",
                           "/home/u/.config/libreoffice/4/user/registrymodifications.xcu",
                           "/usr/share/libglabels-3.0/templates", "/usr/share/glabels-qt/templates",
                           "/home/u/.config/libglabels/templates"}));
}

// On a machine with LibreOffice's or glabels' databases (Debian's libreoffice-common, glabels-data): the
// built-in sheets the databases checked agree with them, and with both they offer at least 1,500 sheets.
TEST(SheetDatabases, InstalledDatabasesAgreeWithTheBuiltInSheets) {
    // Written out here instead of taken from sheetDatabasePaths(), so the environment variables,
    // which the test above changes, have no say in what is compared.
    const QString labels = "/usr/lib/libreoffice/share/labels/labels.xml";
    const QString templates = "/usr/share/libglabels-3.0/templates";
    const bool haveLabels = QFile::exists(labels), haveTemplates = QDir(templates).exists();
    if (!haveLabels && !haveTemplates)
        GTEST_SKIP() << "neither LibreOffice's nor glabels' label database is installed";
    QStringList paths;
    if (haveLabels)
        paths << labels;
    if (haveTemplates)
        paths << templates;
    const SheetDatabases d = readSheetDatabases(paths);
    EXPECT_EQ(d.problems, QStringList());
    QFile builtInFile(QStringLiteral(LABELS_SOURCE_DIR "/frame/sheets/sheets.txt"));
    ASSERT_TRUE(builtInFile.open(QIODevice::ReadOnly));
    SheetCatalogue catalogue;
    // The built-in sheets go in before the databases, so that a code both have finds the built-in
    // sheet.
    catalogue.add(parseSheetCatalogue(builtInFile.readAll(), "sheets.txt").entries);
    EXPECT_GE(catalogue.entries().size(), 60u);
    // Merging changes the catalogue only. d.entries keeps the databases' own figures, which the
    // loop below compares with ours.
    catalogue.addDatabase(d.entries);
    if (haveLabels && haveTemplates)
        EXPECT_GE(catalogue.entries().size(), 1500u);
    // Every first and last label's edges within 0.25 mm. glabels' Avery A4, Avery 5160 and Herma figures are
    // the outliers sheets.txt names, not references.
    struct Row {
        const char* code;
        // Whether glabels' figures for this code count as a reference. LibreOffice's are compared
        // for every row.
        bool glabels;
    } rows[] = {{"5167", true}, {"L7160", false}, {"5160", false}, {"L7651", true}, {"3421", false}, {"4608", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const SheetEntry* ours = catalogue.find(r.code);
        ASSERT_TRUE(ours);
        ASSERT_EQ(ours->origin, SheetOrigin::BuiltIn);
        int checked = 0;
        for (const SheetEntry& e : d.entries) {
            // The page must agree as well as the code, since the same code can stand for a sheet
            // on other paper, whose geometry says nothing about ours.
            if (!e.aliases.contains(r.code) || (e.origin == SheetOrigin::Glabels && !r.glabels) ||
                e.sheet.pageMm != ours->sheet.pageMm)
                continue;
            ++checked;
            EXPECT_TRUE(sameSheetGeometry(ours->sheet, e.sheet)) << formatSheetEntry(e).toStdString();
        }
        // Without this, a code that no database lists would pass with nothing compared. With
        // glabels alone installed, rows such as L7160 have no reference, so none is asked for.
        if (haveLabels || r.glabels)
            EXPECT_GE(checked, 1);
    }
}
