// One Code 39 label on the recording surface: its modules, its width and the text under the bars.
#include "code39/code39_symbology.h"

#include "frame/testing/recording_printer.h"
#include "support/code39_standard.h"

#include <gtest/gtest.h>

namespace {

using Kind = RecordedCall::Kind;

// Elements at 2:1 followed by the one-module inter-character gap.
QString drawnElements(const char* elements) {
    return code39standard::expandAtTwoToOne(elements) + u'0';
}

// A character outside the data set ("*" included) is one space module.
QString drawn(QChar c) {
    const char* elements = code39standard::dataElements(c);
    return elements ? drawnElements(elements) : QStringLiteral("0");
}

// Start, the characters, stop, then 13 white modules per blank block.
QString expectedSymbol(const QString& text, int blankBlocks) {
    QString modules = drawnElements(code39standard::kStartStopElements);
    for (QChar c : text)
        modules += drawn(c);
    return modules + drawnElements(code39standard::kStartStopElements) + QString(13 * blankBlocks, u'0');
}

struct Label {
    RecordingPrinter printer;
    Module1::SettingsRecord settings;
    LabelState state;

    explicit Label(float lineThickness = Module1::kLineThicknessFloor, double x = 25.3, double y = 41.7) {
        settings.LineThickness = lineThickness;
        state.CursorX = x;
        state.CursorY = y;
    }
    void compose(const QString& text) {
        LabelContext ctx{printer, state, settings, kSettableWidthRenderer};
        code39Symbology().composeLabel(text, ctx);
    }
    // The boxes read back as a module string; also checks that they tile one 10 mm row without gaps.
    QString modules() const {
        QString out;
        const std::vector<RecordedBox> boxes = printer.boxes();
        for (size_t k = 0; k < boxes.size(); ++k) {
            const RecordedBox& b = boxes[k];
            EXPECT_EQ(b.y1, float(state.CursorY)) << k;
            EXPECT_EQ(b.y2, float(state.CursorY + 10)) << k;
            EXPECT_NEAR(b.x2 - b.x1, settings.LineThickness, 1e-4) << k;
            if (k > 0)
                EXPECT_EQ(b.x1, boxes[k - 1].x2) << k;
            out += b.colour == kBlack ? u'1' : u'0';
        }
        return out;
    }
};

TEST(Code39Label, lowerCaseLineBetweenSpaces) {
    // The filtered line is what is both encoded and printed.
    const std::optional<QString> text = code39Symbology().filterLine(QStringLiteral("  abc  "));
    ASSERT_EQ(text, QStringLiteral("ABC"));
    Label label;
    label.compose(*text);
    EXPECT_EQ(label.modules().toStdString(), expectedSymbol(QStringLiteral("ABC"), 11).toStdString());
    ASSERT_EQ(label.printer.texts().size(), 1u);
    EXPECT_EQ(label.printer.texts()[0].text, QStringLiteral("ABC"));
}

TEST(Code39Label, symbolWidthInModules) {
    // Hand count: 13 modules for start, stop, each table character and each blank block up to 14 characters;
    // one module for a character outside the table, with no blank block making up for it.
    const struct {
        QString text;
        int modules;
        const char* why;
    } cases[] = {
        {QStringLiteral("A"), 208, "one character, 13 blank blocks"},
        {QStringLiteral("ABCDEFGHIJKLMN"), 208, "fourteen characters, no blank block"},
        {QStringLiteral("ABCDEFGHIJKLMNO"), 221, "fifteen characters: one block wider"},
        {QStringLiteral("0123456789012345678901234"), 351, "25 characters drawn in full"},
        {QStringLiteral("A*B"), 196, "a star inside is one space module"},
        {QStringLiteral("\tA"), 196, "a tab is one space module"},
        {QString(QChar(u'\u00C9')), 196, "an accented capital is one space module"},
        {QStringLiteral("**************"), 26 + 14, "fourteen outside characters, still no blank block"},
        {QString::fromUtf16(u"\U0001F600"), 196, "a character beyond the BMP is one character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Label label;
        label.compose(c.text);
        EXPECT_EQ(label.modules().size(), c.modules);
    }
}

TEST(Code39Label, charactersOutsideTheTableDrawOneSpaceModuleAndPrintUnchanged) {
    const struct {
        QString text;
        const char* why;
    } cases[] = {
        {QStringLiteral("A*B"), "star is not start/stop inside a line"},
        {QStringLiteral("\tA"), "tab at the start"},
        {QStringLiteral("A\t"), "tab at the end"},
        {QString(QChar(u'\u00C9')) + QStringLiteral("1"), "accented capital"},
        {QStringLiteral("1-0 A"), "all in the table, for contrast"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Label label;
        label.compose(c.text);
        EXPECT_EQ(label.modules().toStdString(),
                  expectedSymbol(c.text, 14 - int(c.text.size())).toStdString());
        ASSERT_EQ(label.printer.texts().size(), 1u);
        EXPECT_EQ(label.printer.texts()[0].text, c.text);
    }
}

TEST(Code39Label, accentedLowerCaseThroughTheFilter) {
    const std::optional<QString> text = code39Symbology().filterLine(QString(QChar(u'\u00E9')));
    ASSERT_EQ(text, QString(QChar(u'\u00C9')));
    Label label;
    label.compose(*text);
    EXPECT_EQ(label.modules().toStdString(), expectedSymbol(*text, 13).toStdString());
    EXPECT_EQ(label.modules().count(u'1'), 2 * 7)
        << "only start and stop have bars: 3 narrow and 2 wide each";
}

TEST(Code39Label, cursorLabelValuesAndTextCallsInOrder) {
    for (const float lineThickness : {Module1::kLineThicknessFloor, 0.5f}) {
        SCOPED_TRACE(lineThickness);
        const double x = 25.3, y = 41.7;
        Label label(lineThickness, x, y);
        label.compose(QStringLiteral("AB"));

        const std::vector<RecordedCall>& calls = label.printer.calls();
        const auto firstLine = std::find_if(calls.begin(), calls.end(),
                                            [](const RecordedCall& c) { return c.kind == Kind::Line; });
        ASSERT_NE(firstLine, calls.end());
        // No quiet zone: the start character's first bar begins at LabelStartX.
        EXPECT_EQ(firstLine->x1, float(x));
        EXPECT_EQ(firstLine->colour, kBlack);

        EXPECT_EQ(label.state.LabelStartX, x);
        EXPECT_EQ(label.state.BarEndY, double(float(y + 10)));
        EXPECT_EQ(label.state.CursorY, y);
        EXPECT_NEAR(label.state.CursorX, x + 208 * double(lineThickness), 1e-9);

        // After the last module: position, font name, then size, then the text; nothing else follows.
        const auto lastLine = std::find_if(calls.rbegin(), calls.rend(),
                                           [](const RecordedCall& c) { return c.kind == Kind::Line; });
        const std::vector<RecordedCall> tail(lastLine.base(), calls.end());
        ASSERT_EQ(tail.size(), 5u);
        EXPECT_EQ(tail[0].kind, Kind::SetCurrentX);
        EXPECT_EQ(tail[0].x1, float(x));
        EXPECT_EQ(tail[1].kind, Kind::SetCurrentY);
        EXPECT_EQ(tail[1].x1, float(double(float(y + 10)) + 1));
        EXPECT_EQ(tail[2].kind, Kind::FontName);
        EXPECT_EQ(tail[2].text, QStringLiteral("times new roman"));
        EXPECT_EQ(tail[3].kind, Kind::FontSize);
        EXPECT_EQ(tail[3].fontSize, 10.0f);
        EXPECT_EQ(tail[4].kind, Kind::Print);
        EXPECT_EQ(tail[4].text, QStringLiteral("AB"));
        EXPECT_EQ(tail[4].x1, float(x));
        EXPECT_EQ(tail[4].y1, float(double(float(y + 10)) + 1));
        EXPECT_EQ(label.printer.scaleMode(), kScaleMillimetres);
    }
}

TEST(Code39Label, secondLabelOverwritesTheLabelValues) {
    Label label;
    label.compose(QStringLiteral("A"));
    label.state.CursorX += 5;
    label.state.CursorY = 80;
    const double secondStart = label.state.CursorX;
    label.compose(QStringLiteral("B"));
    EXPECT_EQ(label.state.LabelStartX, secondStart);
    EXPECT_EQ(label.state.BarEndY, 90.0);
    ASSERT_EQ(label.printer.texts().size(), 2u);
    EXPECT_EQ(label.printer.texts()[1].x, float(secondStart));
    EXPECT_EQ(label.printer.texts()[1].y, 91.0f);
}

} // namespace
