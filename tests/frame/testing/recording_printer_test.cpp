// The recording surface: every call kept, Line moves the current position, sheets counted as on paper.
#include "frame/testing/recording_printer.h"

#include <gtest/gtest.h>

TEST(RecordingPrinter, LineMovesTheCurrentPositionToTheSecondCorner) {
    RecordingPrinter p;
    p.Line(1.5f, 2.5f, 3.25f, 12.5f, kBlack);
    EXPECT_EQ(p.CurrentX(), 3.25f);
    EXPECT_EQ(p.CurrentY(), 12.5f);
    p.setCurrentX(7);
    p.setCurrentY(8);
    p.setFontName("times new roman");
    p.setFontSize(10);
    p.Print("ABC");
    ASSERT_EQ(p.texts().size(), 1u);
    EXPECT_EQ(p.texts()[0], (RecordedText{"ABC", 7, 8, "times new roman", 10, 1}));
    EXPECT_EQ(p.boxes(), (std::vector<RecordedBox>{{1.5f, 2.5f, 3.25f, 12.5f, kBlack, 1}}));
    EXPECT_EQ(p.calls().size(), 6u);
}

TEST(RecordingPrinter, SheetsAsTheQtSurfaceMakesThem) {
    struct Case {
        const char* script; // N NewPage, L Line, P Print
        int sheets;
        std::vector<int> sheetOfEachDrawing;
    };
    const Case cases[] = {
        {"", 0, {}},
        {"N", 0, {}},   // a page request alone makes no document
        {"NL", 1, {1}}, // ... and wastes no sheet before the first drawing
        {"LNL", 2, {1, 2}},
        {"LNNL", 3, {1, 3}}, // a blank sheet between two drawn ones is kept
        {"LPN", 1, {1, 1}},  // a trailing request adds no sheet
        {"PNNPNL", 4, {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RecordingPrinter p;
        for (const char* s = c.script; *s; ++s) {
            if (*s == 'N')
                p.NewPage();
            else if (*s == 'L')
                p.Line(0, 0, 1, 1, kWhite);
            else
                p.Print("x");
        }
        EXPECT_EQ(p.sheets(), c.sheets);
        std::vector<int> sheets;
        for (const RecordedCall& call : p.calls())
            if (call.kind != RecordedCall::Kind::NewPage)
                sheets.push_back(call.sheet);
        EXPECT_EQ(sheets, c.sheetOfEachDrawing);
    }
}
