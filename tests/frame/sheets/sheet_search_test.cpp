// Finding sheets as a user asks: words in any order, sizes, pack codes, and no digits matched inside
// other figures.
#include "frame/sheets/sheet_search.h"

#include <gtest/gtest.h>

namespace {

SheetCatalogue catalogue() {
    const QByteArray lines =
        "a4-3x7-63.5x38.1\tL7160,J8160\ta4\t3x7\t63.5x38.1\t7.21x15.15\t66.04x38.1\tAvery UK template L7160\n"
        "a4-3x8-70x37\t3474,4464\ta4\t3x8\t70x37\t0x0.0625\t70x37.125\tAvery Zweckform 3474\n"
        "a4-3x8-70x36\t3475,3490\ta4\t3x8\t70x36\t0x4.5\t70x36\tAvery Zweckform 3475\n"
        "a4-5x13-38.1x21.2\tL7651\ta4\t5x13\t38.1x21.2\t4.75x10.7\t40.64x21.2\tAvery UK template L7651\n"
        "letter-3x10-66.7x25.4\t5160,8160\tletter\t3x10\t66.675x25.4\t4.7625x12.7\t69.85x25.4\tAvery US "
        "template "
        "5160\n";
    SheetCatalogue c;
    c.add(parseSheetCatalogue(lines, "t").entries);
    std::vector<SheetEntry> herma =
        parseSheetCatalogue(
            "a4-4x11-48.3x25.4\t4608\ta4\t4x11\t48.26x25.4\t8.48x8.8\t48.26x25.4\t4608 SuperPrint\n", "t",
            SheetOrigin::LibreOffice)
            .entries;
    herma[0].maker = "Herma A4";
    c.addDatabase(herma);
    return c;
}

} // namespace

TEST(SheetSearch, WhatAUserTypesFindsItsSheets) {
    const SheetCatalogue c = catalogue();
    struct Case {
        const char* query;
        QStringList names; // what the query finds, in the catalogue's order; where the case comes from
    } cases[] = {
        {"avery 5160", {"letter-3x10-66.7x25.4"}}, // maker word and code
        {"5160 AVERY", {"letter-3x10-66.7x25.4"}}, // any order, case-blind
        {"avery l7160", {"a4-3x7-63.5x38.1"}},     // the description says "template L7160"
        {"L7160-100", {"a4-3x7-63.5x38.1"}},       // a pack of 100 sheets
        {"herma 4608", {"a4-4x11-48.3x25.4"}},     // a database's maker
        {"zweckform 3490", {"a4-3x8-70x36"}},      // an equivalent code
        {"70 x 37", {"a4-3x8-70x37"}},             // the label size within 0.5 mm, not 70x36
        {"70x37", {"a4-3x8-70x37"}},
        {"70 x 37 mm", {"a4-3x8-70x37"}},
        {"70 X 36,8", {"a4-3x8-70x37"}},       // a comma as the decimal mark
        {"zweckform 70x36", {"a4-3x8-70x36"}}, // a word and a size
        {"63.5x38.1", {"a4-3x7-63.5x38.1"}},
        {"21", {}}, // not inside 21.2 or 38.1x21.2
        {"38", {}},
        {"L71", {"a4-3x7-63.5x38.1"}},      // a code's beginning
        {"a4-3x8-70x37", {"a4-3x8-70x37"}}, // a name, not a size
        {"letter", {"letter-3x10-66.7x25.4"}},
        {"a4-3x8", {"a4-3x8-70x37", "a4-3x8-70x36"}}, // a name's beginning
        {"x1", {}},                                   // not inside 5x13 or 3x10
        {"7x3", {}},
        {"avery herma", {}}, // every word must match
        {"",
         {"a4-3x7-63.5x38.1", "a4-3x8-70x37", "a4-3x8-70x36", "a4-5x13-38.1x21.2", "letter-3x10-66.7x25.4",
          "a4-4x11-48.3x25.4"}},
    };
    for (const Case& k : cases) {
        QStringList found;
        for (const SheetEntry* e : c.matching(QString::fromUtf8(k.query)))
            found << e->sheet.name;
        EXPECT_EQ(found, k.names) << k.query;
    }
}

TEST(SheetSearch, PackSuffix) {
    EXPECT_EQ(withoutPackSuffix("L7160-100"), "L7160");
    EXPECT_EQ(withoutPackSuffix("CIL-W100-25"), "CIL-W100");
    EXPECT_EQ(withoutPackSuffix("L7160"), "");
    EXPECT_EQ(withoutPackSuffix("-100"), "");
}
