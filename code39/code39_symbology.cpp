// Code 39 labels: the symbology plug-in of lintra.
#include "code39/code39_symbology.h"

#include "code39/code39_diagnostics.h"
#include "code39/code39_pattern.h"
#include "frame/core/checked.h"
#include "frame/core/terminal_text.h"
#include "frame/job/draw_modules.h"

namespace {

// The start/stop character "*" (ISO/IEC 16388 elements nwnnwnwnn at 2:1); not in the data table.
const QString kStartStop = QStringLiteral("100101101101");
// One blank block: as wide as a symbol character, all white.
const QString kBlankBlock = QStringLiteral("000000000000");
// Lines of up to this many characters are padded with blank blocks to one symbol width: 16 blocks of
// 13 modules (start, characters, stop, blanks) = 208 modules.
constexpr qsizetype kPaddedCharacters = 14;
constexpr double kTextGapMm = 1;
const QString kTextFontName = QStringLiteral("times new roman");
constexpr float kTextFontPoints = 10;

// ISO/IEC 16388: quiet zones of 10 X on both sides, X of at least 0.19 mm for general use (no upper limit).
// A label of 14 characters is the padded width: 16 blocks of 13 modules = 208.
const SymbologyFacts kCode39Facts{
    .name = QStringLiteral("Code 39"),
    .quietLeftModules = 10,
    .quietRightModules = 10,
    .minModuleMm = 0.19f,
    .maxModuleMm = 0,
    .standardLength = kPaddedCharacters,
    .standardModules = 208,
    .sampleLine = QStringLiteral("CAL-1234"),
};

// Messages about one line's characters the table lacks; the others are counted.
constexpr qsizetype kCharactersNamed = 10;

class Code39Symbology final : public Symbology {
public:
    const SymbologyFacts& facts() const override { return kCode39Facts; }
    std::optional<QString> skipReason(const QString& line) const override { return code39SkipReason(line); }
    QStringList textWarnings(const QString& text) const override {
        return code39UnencodableCharacters(text, kCharactersNamed);
    }
    std::optional<QString> filterLine(const QString& line) const override { return filterCode39Line(line); }
    void composeLabel(const QString& text, LabelContext& ctx) const override {
        composeCode39Label(text, ctx);
    }
    int symbolModules(const QString& text) const override { return code39SymbolModules(text); }
};

} // namespace

int code39SymbolModules(const QString& text) {
    // Each DrawModules call adds the one-module gap: start and stop 12 + 1, a character its pattern + 1.
    int modules = 2 * (int(kStartStop.size()) + 1) - 1;
    for (qsizetype k = 0; k < text.size();) {
        const qsizetype width = characterUnitsAt(text, k);
        modules += int(Code39Pattern(QString::fromRawData(text.constData() + k, width)).size()) + 1;
        k += width;
    }
    return modules;
}

void composeCode39Label(const QString& text, LabelContext& ctx) {
    LabelState& state = ctx.state;
    Printer& printer = ctx.printer;

    state.LabelStartX = state.CursorX;
    DrawModules(kStartStop, ctx);
    // One symbol character per character as the user sees it: a pair of surrogates is one character, which
    // is outside the table and draws one space module.
    qsizetype characters = 0;
    for (qsizetype k = 0; k < text.size(); ++characters) {
        const qsizetype width = characterUnitsAt(text, k);
        DrawModules(Code39Pattern(QString::fromRawData(text.constData() + k, width)), ctx);
        k += width;
    }
    DrawModules(kStartStop, ctx);
    // Counted by characters, whatever each one drew, so only full-table lines share the 208-module width.
    for (qsizetype k = characters; k < kPaddedCharacters; ++k)
        DrawModules(kBlankBlock, ctx);

    // The last box left the current position at its lower right corner: the bottom edge of the bars.
    state.BarEndY = printer.CurrentY();
    printer.setCurrentX(toFloatChecked(state.LabelStartX));
    printer.setCurrentY(toFloatChecked(state.BarEndY + kTextGapMm));
    printer.setFontName(kTextFontName);
    printer.setFontSize(kTextFontPoints);
    printer.Print(text);
}

const Symbology& code39Symbology() {
    static const Code39Symbology instance;
    return instance;
}
