// Fuzzes quarnel's line filter and label composition on the recording surface: only 13 digits between spaces
// pass, and every composed text gives a symbol of the modules the rules count, 0.325 mm each, guards 12 mm
// and digits 10 mm high, with its three text groups placed from the symbol's right end.
#include "frame/testing/recording_printer.h"
#include "gtin13/gtin13_symbology.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "gtin13 label: %s\n", what);
        std::abort();
    }
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Spaces trimmed at both ends; then exactly 13 ASCII digits.
std::optional<QString> expectedFilter(const QString& line) {
    qsizetype first = 0, end = line.size();
    while (first < end && line[first] == u' ')
        ++first;
    while (end > first && line[end - 1] == u' ')
        --end;
    const QString text = line.mid(first, end - first);
    if (text.size() != 13)
        return std::nullopt;
    for (QChar c : text)
        if (!isDigit(c))
            return std::nullopt;
    return text;
}

struct Run {
    qsizetype modules;
    double heightMm;
};

// Start guard, six left digits, centre guard, six right digits, end guard; a character that is no digit draws
// nothing (its pattern is empty).
std::vector<Run> expectedRuns(const QString& text) {
    std::vector<Run> runs{{3, 12}};
    for (qsizetype k = 1; k < 13; ++k) {
        if (k == 7)
            runs.push_back({5, 12});
        runs.push_back({isDigit(text[k]) ? 7 : 0, 10});
    }
    runs.push_back({3, 12});
    return runs;
}

void checkComposition(const QString& text, double x0, double y0, LabelState& state) {
    Module1::SettingsRecord settings;
    settings.LineThickness = 3.4e38f; // not quarnel's: its modules are always 0.325 mm
    state.CursorX = x0;
    state.CursorY = y0;
    RecordingPrinter printer;
    LabelContext ctx{printer, state, settings, kFixedWidthRenderer};
    gtin13Symbology().composeLabel(text, ctx);

    const auto boxes = printer.boxes();
    size_t b = 0;
    double x = x0;
    bool lastBlack = false;
    for (const Run& run : expectedRuns(text)) {
        for (qsizetype m = 0; m < run.modules; ++m, ++b, x += 0.325) {
            require(b < boxes.size(), "fewer modules than the rules count");
            const RecordedBox& box = boxes[b];
            require(box.x1 == float(x) && box.x2 == float(x + 0.325), "a module box is not where it belongs");
            require(box.y1 == float(y0) && box.y2 == float(y0 + run.heightMm), "a module box's height");
            require(box.colour == kBlack || box.colour == kWhite, "a box neither black nor white");
            lastBlack = box.colour == kBlack;
        }
    }
    require(b == boxes.size(), "more modules than the rules count");
    require(lastBlack, "the end guard does not end with a bar");
    require(state.CursorX == x, "CursorX does not end at the symbol's right end");
    require(state.CursorY == y0, "CursorY moved");

    // The texts hang from the last box's corner, as the surface reports it.
    const double barEndX = boxes.back().x2, barEndY = boxes.back().y2;
    const auto texts = printer.texts();
    require(texts.size() == 3, "not three text groups");
    const struct {
        QString text;
        double dx;
    } groups[] = {{text.left(1), -33}, {text.mid(1, 6), -28}, {text.mid(7, 6), -13}};
    for (size_t i = 0; i < 3; ++i) {
        require(texts[i].text == groups[i].text, "a text group holds other characters");
        require(texts[i].x == float(barEndX + groups[i].dx) && texts[i].y == float(barEndY - 1),
                "a text group is not where the rules place it");
        require(texts[i].fontName == u"times new roman" && texts[i].fontSize == 10, "a text group's font");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static constexpr double kOrigins[][2] = {{25, 25}, {0, 0}, {-12.5, 297}, {1e6, 1e6}};
    const double x0 = kOrigins[data[0] % std::size(kOrigins)][0];
    const double y0 = kOrigins[data[0] % std::size(kOrigins)][1];
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // Several lines in one label state, as a data file gives them: ParityPattern carries over.
    LabelState state;
    for (const QString& line : input.split(u'\n')) {
        const std::optional<QString> text = gtin13Symbology().filterLine(line);
        const std::optional<QString> expected = expectedFilter(line);
        require(text.has_value() == expected.has_value(),
                "the filter skipped a line it should keep, or kept one");
        if (text) {
            require(*text == *expected, "the accepted text is not the trimmed line");
            checkComposition(*text, x0, y0, state);
        }
        // Any 13 characters, digits or not, compose without harm: the composition's own rules, beyond the
        // filter.
        if (line.size() >= 13)
            checkComposition(line.left(13), x0, y0, state);
    }
    return 0;
}
