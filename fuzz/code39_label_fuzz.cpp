// Fuzzes lintra's line filter and label composition on the recording surface against the symbology's rules,
// written apart from the code: the filtered text, and a symbol of the standard's bars and spaces, box by box.
#include "code39/code39_symbology.h"
#include "frame/core/errors.h"
#include "frame/testing/recording_printer.h"
#include "support/code39_standard.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "code39 label: %s\n", what);
        std::abort();
    }
}

// The line's characters as the user sees them: a surrogate pair is one character, a lone half stays one.
std::vector<char32_t> characters(const QString& text) {
    std::vector<char32_t> out;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        if (QChar::isHighSurrogate(c) && k + 1 < text.size() && text[k + 1].isLowSurrogate())
            out.push_back(QChar::surrogateToUcs4(c, text[++k].unicode()));
        else
            out.push_back(c);
    }
    return out;
}

QString fromCharacters(const std::vector<char32_t>& cs) {
    QString out;
    for (const char32_t c : cs) {
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

// The filter's rules: leading and trailing space characters (U+0020 only) removed, then every character
// upper-cased by the system's simple case mapping, one character for one ("ß" stays "ß"); nothing left,
// no label.
std::optional<QString> expectedFilter(const QString& line) {
    std::vector<char32_t> cs = characters(line);
    const auto notSpace = [](char32_t c) { return c != U' '; };
    const auto first = std::find_if(cs.begin(), cs.end(), notSpace);
    if (first == cs.end())
        return std::nullopt;
    const auto last = std::find_if(cs.rbegin(), cs.rend(), notSpace).base();
    std::vector<char32_t> kept(first, last);
    for (char32_t& c : kept)
        c = QChar::toUpper(c);
    return fromCharacters(kept);
}

// The modules of one label from the standard (true a bar): the start character, one symbol character per
// character of the text (its nine elements at 2:1) or a single space module for a character outside the
// 43, the stop character, then a blank block for each character short of 14. Each drawn part is followed by
// a one-module gap.
std::vector<bool> expectedModules(const QString& text) {
    std::vector<bool> modules;
    auto elements = [&modules](const char* e) {
        for (int k = 0; k < 9; ++k)
            modules.insert(modules.end(), e[k] == 'w' ? 2 : 1, k % 2 == 0);
        modules.push_back(false);
    };
    elements(code39standard::kStartStopElements);
    const std::vector<char32_t> cs = characters(text);
    for (const char32_t c : cs) {
        const char* e = c < 0x80 ? code39standard::dataElements(QChar(char16_t(c))) : nullptr;
        if (e)
            elements(e);
        else
            modules.push_back(false);
    }
    elements(code39standard::kStartStopElements);
    for (size_t k = cs.size(); k < 14; ++k)
        modules.insert(modules.end(), 13, false);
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
    const std::vector<bool> pattern = expectedModules(*text);
    const qsizetype modules = qsizetype(pattern.size());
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
        require(box.colour == (pattern[size_t(&box - boxes.data())] ? kBlack : kWhite),
                "a module is not the bar or space the standard has there");
        x += double(width);
    }
    if (overflow)
        return 0;
    require(state.CursorX == x, "CursorX does not end at the symbol's right end");
    require(state.CursorY == y0, "CursorY moved");
    require(state.LabelStartX == x0, "LabelStartX is not the label's left edge");

    const auto texts = printer.texts();
    require(texts.size() == 1, "not one text under the symbol");
    require(texts[0].text == *text, "the text is not the filtered line");
    require(texts[0].x == float(x0) && texts[0].y == float(double(float(y0 + 10)) + 1),
            "the text is not 1 mm under the bars at the label's left edge");
    require(texts[0].fontName == u"times new roman" && texts[0].fontSize == 10, "the text's font");
    return 0;
}
