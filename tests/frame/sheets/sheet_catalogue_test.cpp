// The sheet catalogue's file form: the installed file's entries, the lines left out with their reason, and
// finding a sheet by its name or a maker's code.
#include "frame/sheets/sheet_catalogue.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QByteArray installed() {
    QFile f(QStringLiteral(LABELS_SOURCE_DIR "/frame/sheets/sheets.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(SheetCatalogue, InstalledFileIsSoundAndCitesEverySource) {
    const CatalogueFile parsed = parseSheetCatalogue(installed(), "sheets.txt");
    EXPECT_EQ(parsed.problems, QStringList());
    ASSERT_GE(parsed.entries.size(), 40u);
    QSet<QString> keys;
    int a4 = 0, letter = 0;
    for (const SheetEntry& e : parsed.entries) {
        SCOPED_TRACE(e.sheet.name.toStdString());
        EXPECT_FALSE(e.description.isEmpty());
        EXPECT_FALSE(e.aliases.isEmpty());
        // A name or a code names one sheet only.
        for (const QString& key : QStringList{e.sheet.name} + e.aliases) {
            EXPECT_FALSE(keys.contains(key.toLower())) << key.toStdString();
            keys.insert(key.toLower());
        }
        a4 += e.sheet.page == "a4";
        letter += e.sheet.page == "letter";
    }
    EXPECT_GE(a4, 10);
    EXPECT_GE(letter, 10);
    SheetCatalogue catalogue;
    catalogue.add(parsed.entries);
    // The two sheets of the field report, and the Letter example, by name and by code.
    for (const char* name : {"a4-3x8-70x37", "a4-5x13-38.1x21.2", "letter-3x10-66.7x25.4"})
        EXPECT_TRUE(catalogue.find(name)) << name;
    const SheetEntry* l7651 = catalogue.find("l7651");
    ASSERT_TRUE(l7651);
    EXPECT_EQ(l7651->sheet.name, "a4-5x13-38.1x21.2");
    // Avery L7651's template: 10.7 mm top, 4.75 mm side, 40.64 mm across.
    EXPECT_EQ(formatSheetEntry(*l7651).section('\t', 0, 6),
              "a4-5x13-38.1x21.2\tL7651,J8651,L7551,L7680\ta4\t5x13\t38.1x21.2\t4.75x10.7\t40.64x21.2");
}

TEST(SheetCatalogue, LinesLeftOutWithTheirReason) {
    struct Case {
        const char* line;
        const char* problem; // empty: read
    } cases[] = {
        {"a4-3x8-70x37\t-\ta4\t3x8\t70x37\t0x0.5\t70x37\tmaker", ""},
        {"a4-3x8-70x37-wide\tX1\ta4\t3x8\t70x37\t0x0.5\t70x37", ""}, // a variant's suffix
        {"a4-3x8-70x37\t-\ta4\t3x8\t70x37\t0x0.5", "6 tab-separated fields"},
        {"a4-3x8-70x37\t-\ta3\t3x8\t70x37\t0x0.5\t70x37", "unknown page 'a3'"},
        {"a4-3x8-70x37\t-\ta4\t3x8\t70,37\t0x0.5\t70x37", "two numbers joined by 'x'"},
        {"a4-3x8-70x37\t-\ta4\t3x8\t70x37\t0x0.5\t60x37",
         "horizontal pitch 60 mm is less than the label's width"},
        {"a4-3x8-70x37\t-\ta4\t3x8\t70x37\t0x1.5\t70x37",
         "the labels reach 210x297.5 mm, past the 210x297 mm page"},
        {"a4-3x8-70x36\t-\ta4\t3x8\t70x37\t0x0.5\t70x37",
         "does not begin with the sheet's generic name a4-3x8-70x37"},
        {"a4-0x8-70x37\t-\ta4\t0x8\t70x37\t0x0.5\t70x37", "from 1 to 1000 columns"},
        {"a4-3x8-nanx37\t-\ta4\t3x8\tnanx37\t0x0.5\t70x37", "two numbers joined by 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CatalogueFile parsed =
            parseSheetCatalogue(QByteArray("# a comment\r\n\r\n") + c.line + "\r\n", "mine.txt");
        if (*c.problem) {
            EXPECT_TRUE(parsed.entries.empty());
            ASSERT_EQ(parsed.problems.size(), 1);
            EXPECT_TRUE(parsed.problems[0].startsWith("mine.txt line 3: "))
                << parsed.problems[0].toStdString();
            EXPECT_TRUE(parsed.problems[0].contains(c.problem)) << parsed.problems[0].toStdString();
        } else {
            EXPECT_EQ(parsed.problems, QStringList());
            EXPECT_EQ(parsed.entries.size(), 1u);
        }
    }
}

TEST(SheetCatalogue, UsersEntryTakesTheInstalledOnesPlace) {
    SheetCatalogue catalogue;
    catalogue.add(
        parseSheetCatalogue("a4-3x8-70x37\t3474\ta4\t3x8\t70x37\t0x0.5\t70x37\tmaker\n", "a").entries);
    catalogue.add(
        parseSheetCatalogue("a4-3x8-70x37\tMINE\ta4\t3x8\t70x37\t0x0.4\t70x37\tmeasured\n", "b").entries);
    ASSERT_EQ(catalogue.entries().size(), 1u);
    EXPECT_EQ(catalogue.find("A4-3X8-70X37")->sheet.topMm, 0.4);
    EXPECT_TRUE(catalogue.find("mine"));
    EXPECT_FALSE(catalogue.find("3474"));
    EXPECT_EQ(catalogue.matching("measured").size(), 1u);
    EXPECT_EQ(catalogue.matching("letter").size(), 0u);
}
