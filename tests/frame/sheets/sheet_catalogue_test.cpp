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

namespace {

SheetEntry sheetEntry(const char* line, SheetOrigin origin, const char* maker = "") {
    CatalogueFile parsed = parseSheetCatalogue(QByteArray(line) + "\n", "t", origin);
    EXPECT_EQ(parsed.problems, QStringList()) << line;
    SheetEntry e = parsed.entries.at(0);
    e.maker = QString::fromUtf8(maker);
    return e;
}

} // namespace

TEST(SheetCatalogue, DatabaseSheetsMergeByGeometryAndCodeAndGetUniqueNames) {
    SheetCatalogue catalogue;
    catalogue.add(
        {sheetEntry("a4-3x7-63.5x38.1\tL7160,J8160\ta4\t3x7\t63.5x38.1\t7.21x15.15\t66.04x38.1\tAvery",
                    SheetOrigin::BuiltIn)});
    const int merged = catalogue.addDatabase({
        // The same sheet within 0.25 mm at its last label, by a code it shares: merged, its other code kept.
        sheetEntry("a4-3x7-63.5x38.1\tL7160,L7160X\ta4\t3x7\t63.5x38.1\t7.2x15.15\t66.04x38.1\tlo",
                   SheetOrigin::LibreOffice, "Avery A4"),
        // The same code, 0.76 mm off: another sheet, its taken name with the code appended.
        sheetEntry("a4-3x7-64x38.1\tL7160\ta4\t3x7\t63.99x38.1\t7.48x15.49\t66.04x38.1\tgl",
                   SheetOrigin::Glabels),
        sheetEntry("a4-3x7-63.5x38.1\tL7160\ta4\t3x7\t63.5x38.1\t7.48x15.49\t66.04x38.1\tgl",
                   SheetOrigin::Glabels),
        // The same figures without a shared code: kept, the generic name taken, so the code appended.
        sheetEntry("a4-3x7-63.5x38.1\tH4103\ta4\t3x7\t63.5x38.1\t7.21x15.15\t66.04x38.1\therma",
                   SheetOrigin::LibreOffice),
        sheetEntry("a4-3x7-63.5x38.1\tH4103\ta4\t3x7\t63.5x38.1\t7.21x15.5\t66.04x38.1\therma",
                   SheetOrigin::Glabels),
        // No code at all, twice.
        sheetEntry("a4-2x2-90x90\t-\ta4\t2x2\t90x90\t10x10\t95x95\tnone", SheetOrigin::LibreOffice),
        sheetEntry("a4-2x2-90x90\t-\ta4\t2x2\t90x90\t11x10\t95x95\tnone", SheetOrigin::LibreOffice),
    });
    EXPECT_EQ(merged, 1);
    QStringList names;
    for (const SheetEntry& e : catalogue.entries())
        names << e.sheet.name + ' ' + sheetOriginName(e.origin);
    EXPECT_EQ(names, (QStringList{"a4-3x7-63.5x38.1 built-in", "a4-3x7-64x38.1 glabels",
                                  "a4-3x7-63.5x38.1-l7160 glabels", "a4-3x7-63.5x38.1-h4103 libreoffice",
                                  "a4-3x7-63.5x38.1-h4103-2 glabels", "a4-2x2-90x90 libreoffice",
                                  "a4-2x2-90x90-2 libreoffice"}));
    EXPECT_EQ(catalogue.entries()[0].aliases, (QStringList{"L7160", "J8160", "L7160X"}));
    // By code: ours first, then the first database's; a pack's count is no part of the code.
    struct Find {
        const char* asked;
        const char* name; // empty: none
    } finds[] = {
        {"l7160", "a4-3x7-63.5x38.1"},
        {"L7160X", "a4-3x7-63.5x38.1"},
        {"L7160-100", "a4-3x7-63.5x38.1"},
        {"h4103", "a4-3x7-63.5x38.1-h4103"},
        {"a4-3x7-64x38.1", "a4-3x7-64x38.1"},
        {"A4-2X2-90X90-2", "a4-2x2-90x90-2"},
        {"L7160-", ""},
        {"nothing-12", ""},
    };
    for (const Find& f : finds) {
        const SheetEntry* e = catalogue.find(f.asked);
        EXPECT_EQ(e ? e->sheet.name : QString(), f.name) << f.asked;
    }
}

TEST(SheetCatalogue, LinesCopiedFromTheListReadBack) {
    const SheetEntry e = sheetEntry("a4-2x2-90x90\tX1\ta4\t2x2\t90x90\t10x10\t95x95\tMy sheet\tlibreoffice",
                                    SheetOrigin::User);
    EXPECT_EQ(e.description, "My sheet");
    EXPECT_EQ(formatSheetEntry(e), "a4-2x2-90x90\tX1\ta4\t2x2\t90x90\t10x10\t95x95\tMy sheet\tuser");
    const SheetEntry bare = sheetEntry("a4-2x2-90x90\t-\ta4\t2x2\t90x90\t10x10\t95x95", SheetOrigin::User);
    EXPECT_EQ(formatSheetEntry(bare), "a4-2x2-90x90\t-\ta4\t2x2\t90x90\t10x10\t95x95\t-\tuser");
    // A page by its size.
    const SheetEntry turned =
        sheetEntry("297x210-4x6-74.2x35\t-\t297x210\t4x6\t74.2x35\t0x0\t74.2x35", SheetOrigin::User);
    EXPECT_EQ(turned.sheet.pageMm, QSizeF(297, 210));
    EXPECT_EQ(cataloguePageSize(turned.sheet).size(QPageSize::Millimeter), QSizeF(297, 210));
    EXPECT_EQ(cataloguePageName(QSizeF(215.9, 279.4)), "letter");
    EXPECT_EQ(cataloguePageName(QSizeF(105, 148)), "105x148");
}

// The user's file may hold tens of thousands of sheets: adding them is one pass (bench/ measures it).
TEST(SheetCatalogue, ManyUserSheetsOfOneNameKeepTheLast) {
    std::vector<SheetEntry> entries;
    for (int k = 0; k < 3000; ++k) {
        SheetEntry e = sheetEntry("a4-2x2-90x90\t-\ta4\t2x2\t90x90\t10x10\t95x95", SheetOrigin::User);
        e.sheet.name += QStringLiteral("-v%1").arg(k % 1000);
        e.aliases << QStringLiteral("C%1").arg(k);
        entries.push_back(e);
    }
    SheetCatalogue catalogue;
    catalogue.add(entries);
    EXPECT_EQ(catalogue.entries().size(), 1000u);
    EXPECT_EQ(catalogue.find("C2999")->sheet.name, "a4-2x2-90x90-v999");
    // An entry's codes go with it when a later one takes its place.
    EXPECT_FALSE(catalogue.find("C999"));
}
