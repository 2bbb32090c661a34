// GTIN-13 label composition on the recording surface: modules, heights, text places and cursor.
#include "frame/job/print_job.h"
#include "frame/testing/recording_printer.h"
#include "gtin13/gtin13_symbology.h"
#include "support/gtin13_standard.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr double kModuleMm = 0.325;
constexpr float kTolMm = 1e-4f;

struct Label {
    RecordingPrinter printer;
    LabelState state;
    Module1::SettingsRecord settings;
    LabelContext ctx{printer, state, settings, kFixedWidthRenderer};

    Label(double x0, double y0) {
        state.CursorX = x0;
        state.CursorY = y0;
    }
    void compose(const QString& text) { gtin13Symbology().composeLabel(text, ctx); }

    // The boxes as modules, "1" black and "0" white.
    QString modules() const {
        QString out;
        for (const RecordedBox& b : printer.boxes())
            out += b.colour == kBlack ? u'1' : u'0';
        return out;
    }
};

int checkDigit(const std::string& first12) {
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (first12[i] - '0') * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

// Module indices (0-based) of the start, centre and end guards.
bool isGuardModule(int i) {
    return i < 3 || (i >= 45 && i < 50) || i >= 92;
}

TEST(Gtin13Composition, WorkedExample4012345678901) {
    const double x0 = 12.5, y0 = 20.25;
    Label label(x0, y0);
    label.compose("4012345678901");

    // The 95-module string as it stands for this line, joined from the quoted module strings.
    EXPECT_EQ(label.modules(),
              "1010001101011001100100110111101001110101110010101010100001000100100100011101001110010110"
              "0110101");
    EXPECT_EQ(label.modules(), gtin13standard::symbolModules("4012345678901"));

    const std::vector<RecordedBox> boxes = label.printer.boxes();
    ASSERT_EQ(boxes.size(), 95u);
    for (int i = 0; i < 95; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(boxes[i].x1, x0 + i * kModuleMm, kTolMm);
        EXPECT_NEAR(boxes[i].x2, x0 + (i + 1) * kModuleMm, kTolMm);
        EXPECT_FLOAT_EQ(boxes[i].y1, float(y0));
        EXPECT_NEAR(boxes[i].y2 - boxes[i].y1, isGuardModule(i) ? 12.0 : 10.0, kTolMm);
    }

    // Number sets of the left half, read back from the parity of each digit's dark modules: A odd, B even.
    QString sets;
    for (int p = 0; p < 6; ++p)
        sets += label.modules().mid(3 + 7 * p, 7).count(u'1') % 2 ? u'A' : u'B';
    EXPECT_EQ(sets, "ABAABB");
    EXPECT_EQ(label.state.ParityPattern, "OEOOEE");

    EXPECT_NEAR(label.state.CursorX, x0 + 30.875, kTolMm);
    EXPECT_EQ(label.state.CursorY, y0);
    EXPECT_NEAR(label.state.BarEndX, x0 + 30.875, kTolMm);
    EXPECT_NEAR(label.state.BarEndY, y0 + 12, kTolMm);

    const std::vector<RecordedText> texts = label.printer.texts();
    ASSERT_EQ(texts.size(), 3u);
    const struct {
        const char* text;
        double dx;
    } expected[] = {{"4", -2.125}, {"012345", 2.875}, {"678901", 17.875}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(texts[i].text, QString::fromLatin1(expected[i].text));
        EXPECT_NEAR(texts[i].x, x0 + expected[i].dx, kTolMm);
        EXPECT_NEAR(texts[i].y, y0 + 11, kTolMm);
        EXPECT_EQ(texts[i].fontName, "times new roman");
        EXPECT_EQ(texts[i].fontSize, 10.0f);
    }
}

TEST(Gtin13Composition, TextStepsFollowTheBarsInTheirOrder) {
    Label label(5, 5);
    label.compose("4012345678901");
    using K = RecordedCall::Kind;
    std::vector<K> afterBars;
    const auto& calls = label.printer.calls();
    auto lastLine = std::find_if(calls.rbegin(), calls.rend(), [](auto& c) { return c.kind == K::Line; });
    for (auto it = lastLine.base(); it != calls.end(); ++it)
        afterBars.push_back(it->kind);
    const std::vector<K> expected = {K::SetCurrentX, K::SetCurrentY, K::FontName,    K::FontSize,
                                     K::Print,       K::SetCurrentX, K::SetCurrentY, K::Print,
                                     K::SetCurrentY, K::SetCurrentX, K::Print};
    EXPECT_EQ(afterBars, expected);
    // The renderer sets millimetres for each of the 15 strings (3 guards and 12 digits).
    EXPECT_EQ(label.printer.count(K::ScaleMode), 15);
    EXPECT_EQ(label.printer.scaleMode(), kScaleMillimetres);
}

TEST(Gtin13Composition, EveryLabelSetsTheFontAgain) {
    Label label(0, 0);
    label.compose("4012345678901");
    label.compose("5901234123457");
    EXPECT_EQ(label.printer.count(RecordedCall::Kind::FontName), 2);
    EXPECT_EQ(label.printer.count(RecordedCall::Kind::FontSize), 2);
    EXPECT_NEAR(label.state.CursorX, 2 * 30.875, kTolMm);
}

TEST(Gtin13Composition, LeadingZeroUsesSetAThroughout) {
    Label label(0, 0);
    label.compose("0012345678905");
    const QString m = label.modules();
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(m.mid(3 + 7 * p, 7).count(u'1') % 2, 1) << "left digit " << p + 1 << " in set A";
    EXPECT_EQ(label.state.ParityPattern, "OOOOOO");
}

TEST(Gtin13Composition, WrongCheckDigitIsEncodedAndPrinted) {
    Label label(0, 0);
    label.compose("4012345678900"); // correct check digit is 1
    EXPECT_EQ(label.modules().mid(85, 7), "1110010") << "0 in set C in the last right-half place";
    EXPECT_EQ(label.modules(), gtin13standard::symbolModules("4012345678900"));
    EXPECT_EQ(label.printer.texts().back().text, "678900");
}

// Lines the filter rejects never get here; composed directly they behave character by character.
TEST(Gtin13Composition, NonDigitsDrawNothingAndMoveTheTextsLeft) {
    Label label(0, 0);
    label.compose("+401234567890"); // first character a sign: the pattern stays empty, so set B
    EXPECT_TRUE(label.state.ParityPattern.isEmpty());
    const QString m = label.modules();
    ASSERT_EQ(m.size(), 95);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(m.mid(3 + 7 * p, 7).count(u'1') % 2, 0) << "left digit " << p + 1 << " in set B";

    Label dotted(0, 0);
    dotted.state.ParityPattern = "OEOOEE"; // left by an earlier label
    dotted.compose("-40123456.890");
    EXPECT_EQ(dotted.state.ParityPattern, "OEOOEE");
    EXPECT_EQ(dotted.printer.boxes().size(), 95u - 7u) << "the '.' loses its 7 modules";
    EXPECT_NEAR(dotted.state.CursorX, 30.875 - 7 * kModuleMm, kTolMm);
    const std::vector<RecordedText> texts = dotted.printer.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "-");
    EXPECT_EQ(texts[2].text, "56.890");
    EXPECT_NEAR(texts[0].x, 30.875 - 7 * kModuleMm - 33, kTolMm);
}

TEST(Gtin13Composition, RandomValidCodesMatchTheReferenceEncoder) {
    std::mt19937 rng(15420);
    std::uniform_int_distribution<int> digit(0, 9);
    Label label(0, 0);
    for (int n = 0; n < 300; ++n) {
        std::string code;
        for (int i = 0; i < 12; ++i)
            code += char('0' + digit(rng));
        code += char('0' + checkDigit(code));
        const QString text = QString::fromStdString(code);
        ASSERT_EQ(filterGtin13Line(text), text);

        label.printer.clear();
        label.state.CursorX = 10;
        label.compose(text);
        ASSERT_EQ(label.modules(), gtin13standard::symbolModules(text)) << code;
        const std::vector<RecordedText> texts = label.printer.texts();
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].text + texts[1].text + texts[2].text, text);
    }
}

} // namespace

namespace {

class Lines final : public LineSource {
public:
    explicit Lines(std::vector<QString> lines) : lines_(std::move(lines)) {}
    std::optional<QString> nextLine() override {
        if (next_ == lines_.size())
            return std::nullopt;
        return lines_[next_++];
    }

private:
    std::vector<QString> lines_;
    size_t next_ = 0;
};

// Through the print job: skipped lines take no cell, so accepted ones fill the grid in order.
TEST(Gtin13Composition, SkippedLinesTakeNoGridCell) {
    Module1::SettingsRecord settings;
    settings.LabelsPerRow = 2;
    settings.TotalRows = 2;
    settings.LeftMargin = 10;
    settings.TopMargin = 8;
    settings.HorizontalSpace = 6;
    settings.VerticalSpace = 30;
    Lines lines({"401234567890", "4012345678901", "", "40123456789012", "   ", "ABCDEFGHIJKLM",
                 "  5901234123457  ", "0012345678905\t", "+401234567890", "0012345678905", "4012345678900"});
    RecordingPrinter printer;
    LabelState state;
    RunLabelJob(lines, gtin13Symbology(), kFixedWidthRenderer, settings, state, printer);

    // Leading-digit texts: one per label, x0 - 2.125 and y0 + 11 on the grid's cells.
    const struct {
        const char* digit;
        double x0, y0;
        int sheet;
    } expected[] = {
        {"4", 10, 8, 1},
        {"5", 10 + 30.875 + 6, 8, 1},
        {"0", 10, 38, 1},
        {"4", 10 + 30.875 + 6, 38, 1},
    };
    std::vector<RecordedText> leading;
    for (const RecordedText& t : printer.texts())
        if (t.text.size() == 1)
            leading.push_back(t);
    ASSERT_EQ(leading.size(), std::size(expected));
    for (size_t i = 0; i < leading.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(leading[i].text, QString::fromLatin1(expected[i].digit));
        EXPECT_NEAR(leading[i].x, expected[i].x0 - 2.125, kTolMm);
        EXPECT_NEAR(leading[i].y, expected[i].y0 + 11, kTolMm);
        EXPECT_EQ(leading[i].sheet, expected[i].sheet);
    }
    EXPECT_EQ(printer.boxes().size(), 4u * 95u);
    EXPECT_EQ(printer.texts().back().text, "678900") << "wrong check digit printed as it stands";
}

} // namespace
