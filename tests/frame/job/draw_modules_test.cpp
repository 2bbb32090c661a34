// The bar module renderer over both variants, box by box on the recording surface.
#include "frame/core/errors.h"
#include "frame/job/draw_modules.h"
#include "frame/testing/recording_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Fixture {
    RecordingPrinter printer;
    LabelState state;
    Module1::SettingsRecord settings;
    LabelContext ctx;
    explicit Fixture(RendererVariant variant) : ctx{printer, state, settings, variant} {}
};

struct Row {
    const char* name;
    RendererVariant variant;
    QString modules;
    const char* colours; // expected per box: 'b' black, 'w' white (hand-derived from the module rules)
    double height;
};

const QString k12 = QStringLiteral("100101101101"); // a 12-module Code 39 pattern ("*")

std::vector<Row> rows() {
    const RendererVariant c39 = kSettableWidthRenderer, ean = kFixedWidthRenderer;
    return {
        {"lintra empty: one white gap module", c39, "", "w", 10},
        {"quarnel empty: nothing", ean, "", "", 12},
        {"lintra 1: bar then gap", c39, "1", "bw", 10},
        {"lintra 12 modules + gap", c39, k12, "bwwbwbbwbbwbw", 10},
        {"quarnel 101 guard, 12 mm", ean, "101", "bwb", 12},
        {"quarnel 01010 centre guard, 12 mm", ean, "01010", "wbwbw", 12},
        {"quarnel 7 characters, 10 mm", ean, "0001101", "wwwbbwb", 10},
        {"quarnel 6 characters, 12 mm", ean, "000110", "wwwbbw", 12},
        {"quarnel 8 characters, 12 mm", ean, "00011011", "wwwbbwbb", 12},
        {"quarnel a 2 is a bar", ean, "2", "b", 12},
        {"lintra a 2 is a bar", c39, "2", "bw", 10},
        {"lintra any other character is a bar", c39, "0x 0", "wbbww", 10},
    };
}

TEST(DrawModules, BoxByBoxOverBothVariants) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        for (double x0 : {0.0, 25.0, 17.3}) {
            Fixture f(row.variant);
            f.settings.LineThickness = 0.5f;
            f.state.CursorX = x0;
            f.state.CursorY = 30.1;
            const QString passed = row.modules;
            DrawModules(passed, f.ctx);

            EXPECT_EQ(passed, row.modules); // taken by value
            EXPECT_EQ(f.printer.scaleMode(), kScaleMillimetres);
            ASSERT_EQ(f.printer.count(RecordedCall::Kind::ScaleMode), 1);
            EXPECT_EQ(f.printer.calls().front().kind, RecordedCall::Kind::ScaleMode);

            const double w = row.variant.widthFromLineThickness ? 0.5 : 0.325;
            const auto boxes = f.printer.boxes();
            ASSERT_EQ(boxes.size(), strlen(row.colours));
            double x = x0;
            for (size_t k = 0; k < boxes.size(); ++k) {
                SCOPED_TRACE(k);
                const RecordedBox expected{float(x),
                                           float(30.1),
                                           float(x + w),
                                           float(30.1 + row.height),
                                           row.colours[k] == 'w' ? 16777215 : 0,
                                           1};
                EXPECT_EQ(boxes[k], expected);
                x += w;
            }
            EXPECT_EQ(f.state.CursorX, x);
            EXPECT_EQ(f.state.CursorY, 30.1);
            if (!boxes.empty()) {
                EXPECT_EQ(f.printer.CurrentX(), boxes.back().x2);
                EXPECT_EQ(f.printer.CurrentY(), boxes.back().y2);
                EXPECT_EQ(f.printer.CurrentX(), float(f.state.CursorX));
                EXPECT_EQ(f.printer.CurrentY(), float(f.state.CursorY + row.height));
            }
        }
    }
}

TEST(DrawModules, ModuleWidthIsReadWhenTheCallBegins) {
    Fixture f(kSettableWidthRenderer);
    f.settings.LineThickness = 1.25f;
    DrawModules("11", f.ctx);
    EXPECT_EQ(f.state.CursorX, 3 * 1.25);
    f.settings.LineThickness = 2.0f;
    DrawModules("", f.ctx);
    EXPECT_EQ(f.state.CursorX, 3 * 1.25 + 2.0);
    // quarnel ignores LineThickness.
    Fixture g(kFixedWidthRenderer);
    g.settings.LineThickness = 2.0f;
    DrawModules("1", g.ctx);
    EXPECT_EQ(g.state.CursorX, 0.325);
}

TEST(DrawModules, NeighbouringModulesShareTheirEdgeExactly) {
    for (RendererVariant v : {kSettableWidthRenderer, kFixedWidthRenderer}) {
        Fixture f(v);
        f.state.CursorX = 25.0;
        for (int i = 0; i < 16; ++i)
            DrawModules(k12, f.ctx);
        const auto boxes = f.printer.boxes();
        for (size_t k = 1; k < boxes.size(); ++k)
            ASSERT_EQ(boxes[k].x1, boxes[k - 1].x2) << k;
    }
}

TEST(DrawModules, TwoHundredEightModulesAccumulateInDouble) {
    // 16 blocks of 13 modules at the default LineThickness, the float nearest 0.325 (0.32499998807907104).
    Fixture f(kSettableWidthRenderer);
    ASSERT_EQ(double(f.settings.LineThickness), 0.32499998807907104);
    f.state.CursorX = 25;
    for (int i = 0; i < 16; ++i)
        DrawModules(k12, f.ctx);
    ASSERT_EQ(f.printer.boxes().size(), 208u);
    double expected = 25;
    for (int i = 0; i < 208; ++i)
        expected += 0.32499998807907104;
    EXPECT_EQ(f.state.CursorX, expected);
    // 208 x 0.32499998807907104 = 67.59999752044678 (hand product).
    EXPECT_NEAR(f.state.CursorX - 25, 67.59999752044678, 1e-12);
    EXPECT_EQ(f.printer.CurrentX(), float(expected));
    EXPECT_EQ(f.printer.CurrentY(), 10.0f);
}

TEST(DrawModules, WorkingStringLengthIsSixteenBit) {
    struct Case {
        RendererVariant variant;
        int length;
        bool overflows;
    };
    for (Case c : {Case{kSettableWidthRenderer, 32766, false}, Case{kSettableWidthRenderer, 32767, true},
                   Case{kFixedWidthRenderer, 32767, false}, Case{kFixedWidthRenderer, 32768, true}}) {
        SCOPED_TRACE(c.length);
        Fixture f(c.variant);
        const QString modules(c.length, u'1');
        if (c.overflows) {
            try {
                DrawModules(modules, f.ctx);
                FAIL();
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.number(), RuntimeError::Overflow);
            }
            EXPECT_EQ(f.printer.count(RecordedCall::Kind::ScaleMode), 1);
            EXPECT_EQ(f.printer.boxes().size(), 0u);
            EXPECT_EQ(f.state.CursorX, 0);
        } else {
            DrawModules(modules, f.ctx);
            EXPECT_EQ(f.printer.boxes().size(), 32767u);
        }
    }
}

TEST(DrawModules, CoordinateBeyondFloatRangeStopsAtTheFailingModule) {
    Fixture f(kSettableWidthRenderer);
    f.settings.LineThickness = 1e37f;
    f.state.CursorX = 3e38;
    // Second corners 3.1e38 .. 3.4e38 fit; the fifth module's 3.5e38 is past FLT_MAX (3.40282e38).
    try {
        DrawModules("11111", f.ctx);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::Overflow);
    }
    EXPECT_EQ(f.printer.boxes().size(), 4u);
    EXPECT_EQ(f.state.CursorX, 3e38 + double(1e37f) + double(1e37f) + double(1e37f) + double(1e37f));
}

// Forwards to a recording surface and refuses the n-th box.
class FailingPrinter final : public Printer {
public:
    explicit FailingPrinter(int failAt) : failAt_(failAt) {}
    RecordingPrinter inner;
    void setScaleMode(int16_t m) override { inner.setScaleMode(m); }
    void Line(float x1, float y1, float x2, float y2, int32_t c) override {
        if (++lines_ == failAt_)
            throw RuntimeError::printer("out of paper");
        inner.Line(x1, y1, x2, y2, c);
    }
    float CurrentX() const override { return inner.CurrentX(); }
    float CurrentY() const override { return inner.CurrentY(); }
    void setCurrentX(float x) override { inner.setCurrentX(x); }
    void setCurrentY(float y) override { inner.setCurrentY(y); }
    void setFontName(const QString& n) override { inner.setFontName(n); }
    void setFontSize(float p) override { inner.setFontSize(p); }
    void Print(const QString& t) override { inner.Print(t); }
    void NewPage() override { inner.NewPage(); }

private:
    int failAt_;
    int lines_ = 0;
};

TEST(DrawModules, PrinterFailureKeepsTheModulesBeforeIt) {
    FailingPrinter printer(3);
    LabelState state;
    Module1::SettingsRecord settings;
    LabelContext ctx{printer, state, settings, kFixedWidthRenderer};
    EXPECT_THROW(DrawModules("0001101", ctx), RuntimeError);
    EXPECT_EQ(printer.inner.boxes().size(), 2u);
    EXPECT_EQ(state.CursorX, 0.325 + 0.325);
}

} // namespace

// labelsheet's bar adjustments. Expected black areas by hand: each run of black modules loses half the
// reduction at each end; white covers the rest of the string; the last box ends at the last module's corner.
TEST(DrawModules, BarWidthReductionNarrowsEveryRunOfBarsAboutItsCentre) {
    struct Row {
        const char* name;
        RendererVariant variant;
        QString modules;
        std::vector<std::pair<double, double>> black; // in modules from the cursor
    } rows[] = {
        {"lintra 1: one bar, then the gap", kSettableWidthRenderer, "1", {{0.1, 0.9}}},
        {"a two-module bar is one bar", kSettableWidthRenderer, "0110", {{1.1, 2.9}}},
        {"quarnel guard 101 ends in a bar", kFixedWidthRenderer, "101", {{0.1, 0.9}, {2.1, 2.9}}},
        {"spaces alone stay", kFixedWidthRenderer, "000", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(row.variant);
        f.settings.LineThickness = 0.325f; // the width of both variants, so the rows hold for either
        f.ctx.bars.reductionMm = 0.2 * 0.325;
        f.state.CursorX = 10;
        DrawModules(row.modules, f.ctx);
        const double w = 0.325;
        std::vector<std::pair<double, double>> black;
        double whiteArea = 0;
        for (const RecordedBox& b : f.printer.boxes()) {
            if (b.colour == 0 && !black.empty() && std::fabs(black.back().second - (b.x1 - 10) / w) < 1e-5)
                black.back().second = (b.x2 - 10) / w; // a bar drawn one module at a time
            else if (b.colour == 0)
                black.push_back({(b.x1 - 10) / w, (b.x2 - 10) / w});
            else
                whiteArea += b.x2 - b.x1;
        }
        ASSERT_EQ(black.size(), row.black.size());
        double blackArea = 0;
        for (size_t k = 0; k < black.size(); ++k) {
            EXPECT_NEAR(black[k].first, row.black[k].first, 1e-5);
            EXPECT_NEAR(black[k].second, row.black[k].second, 1e-5);
            blackArea += (black[k].second - black[k].first) * w;
        }
        const qsizetype n = row.modules.size() + (row.variant.trailingSpaceModule ? 1 : 0);
        EXPECT_NEAR(blackArea + whiteArea, n * w, 1e-5); // every module's area painted once
        EXPECT_NEAR(f.state.CursorX, 10 + n * w, 1e-6);
        EXPECT_EQ(f.printer.CurrentX(), float(f.state.CursorX));
    }
}

TEST(DrawModules, SnappingMakesTheModuleWholeDots) {
    struct Row {
        float lineThickness;
        int dpi;
        int dots; // the nearest whole number, at least one
    } rows[] = {{0.19f, 300, 2}, {0.25f, 300, 3}, {0.19f, 203, 2}, {0.01f, 203, 1}, {0.325f, 600, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dpi);
        Fixture f(kSettableWidthRenderer);
        f.settings.LineThickness = row.lineThickness;
        f.ctx.bars.snapDpi = row.dpi;
        DrawModules("1", f.ctx);
        EXPECT_NEAR(f.state.CursorX, 2 * row.dots * 25.4 / row.dpi, 1e-12);
    }
    EXPECT_NEAR(nextDotEdgeMm(1.0, 300), 12 * 25.4 / 300, 1e-12);             // 11.81 dots: the 12th edge
    EXPECT_NEAR(nextDotEdgeMm(12 * 25.4 / 300, 300), 12 * 25.4 / 300, 1e-12); // on the grid: stays
}
