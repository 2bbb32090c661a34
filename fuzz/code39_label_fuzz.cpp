// Fuzzes lintra's line filter and label composition on the recording surface: any line gives the filtered
// text the rules say, and a symbol of exactly the modules they count, box after box, with its text under it.
#include "code39/code39_symbology.h"
#include "frame/core/errors.h"
#include "frame/testing/recording_printer.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "code39 label: %s\n", what);
        std::abort();
    }
}

// The 43 data characters of Code 39 (ISO/IEC 16388).
bool inCode39Table(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || QStringView(u"-.$/+% ").contains(c);
}

// Spaces trimmed at both ends (nothing else), then each character upper-cased on its own.
std::optional<QString> expectedFilter(const QString& line) {
    qsizetype first = 0, end = line.size();
    while (first < end && line[first] == u' ')
        ++first;
    while (end > first && line[end - 1] == u' ')
        --end;
    if (first == end)
        return std::nullopt;
    QString text = line.mid(first, end - first);
    for (QChar& c : text)
        c = c.toUpper();
    return text;
}

// Modules of one label: start and stop 13 each (12 and the gap), 13 per table character, 1 (the gap alone)
// for any other, and a 13-module blank block for each character short of 14. A character is a code point: a
// surrogate pair is one character, outside the table.
qsizetype expectedModules(const QString& text) {
    qsizetype modules = 2 * 13;
    qsizetype characters = 0;
    for (qsizetype k = 0; k < text.size(); ++k, ++characters) {
        if (text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate())
            ++k;
        modules += inCode39Table(text[k]) ? 13 : 1;
    }
    if (characters < 14)
        modules += (14 - characters) * 13;
    return modules;
}

bool fitsFloat(double v) {
    return std::fabs(v) <= double(std::numeric_limits<float>::max());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Two bytes pick the module width and the cell; the rest is the line as read from a data file.
    static constexpr float kWidths[] = {0.325f, 0.19f, 0.5f, 1.0f, 3.4e38f};
    static constexpr double kOrigins[][2] = {{25, 25}, {0, 0}, {-12.5, 297}, {1e30, 1e30}, {3.4e38, 10}};
    const float width = kWidths[data[0] % std::size(kWidths)];
    const double x0 = kOrigins[data[1] % std::size(kOrigins)][0];
    const double y0 = kOrigins[data[1] % std::size(kOrigins)][1];
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const Symbology& symbology = code39Symbology();
    const std::optional<QString> text = symbology.filterLine(line);
    const std::optional<QString> expected = expectedFilter(line);
    require(text.has_value() == expected.has_value(),
            "the filter skipped a line it should keep, or kept one");
    if (!text)
        return 0;
    require(*text == *expected, "the filtered text is not the trimmed, upper-cased line");

    Module1::SettingsRecord settings;
    settings.LineThickness = width;
    LabelState state;
    state.CursorX = x0;
    state.CursorY = y0;
    RecordingPrinter printer;
    LabelContext ctx{printer, state, settings, kSettableWidthRenderer};

    // Walk the boxes the rules call for; the first coordinate beyond the float range must raise Overflow.
    const qsizetype modules = expectedModules(*text);
    double x = x0;
    qsizetype drawable = 0;
    for (; drawable < modules; ++drawable, x += double(width))
        if (!fitsFloat(x) || !fitsFloat(x + double(width)))
            break;
    bool overflow = false;
    try {
        symbology.composeLabel(*text, ctx);
    } catch (const RuntimeError& e) {
        require(e.number() == RuntimeError::Overflow, "an error other than Overflow");
        overflow = true;
    }
    require(overflow == (drawable < modules), "Overflow raised where every coordinate fits, or not raised");

    const auto boxes = printer.boxes();
    require(qsizetype(boxes.size()) == drawable, "the symbol has not the modules the rules count");
    x = x0;
    for (const RecordedBox& box : boxes) {
        require(box.x1 == float(x) && box.x2 == float(x + double(width)),
                "a module box is not where it belongs");
        require(box.y1 == float(y0) && box.y2 == float(y0 + 10),
                "a module box is not 10 mm high at the row top");
        require(box.colour == kBlack || box.colour == kWhite, "a box neither black nor white");
        x += double(width);
    }
    if (overflow)
        return 0;
    require(state.CursorX == x, "CursorX does not end at the symbol's right end");
    require(state.CursorY == y0, "CursorY moved");
    require(state.LabelStartX == x0, "LabelStartX is not the label's left edge");
    // The symbol starts with a bar and its last bar ends the stop character, one gap module before the
    // blanks.
    require(boxes.front().colour == kBlack, "the symbol does not start with a bar");

    const auto texts = printer.texts();
    require(texts.size() == 1, "not one text under the symbol");
    require(texts[0].text == *text, "the text is not the filtered line");
    require(texts[0].x == float(x0) && texts[0].y == float(double(float(y0 + 10)) + 1),
            "the text is not 1 mm under the bars at the label's left edge");
    require(texts[0].fontName == u"times new roman" && texts[0].fontSize == 10, "the text's font");
    return 0;
}
