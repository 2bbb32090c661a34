// GTIN-13 labels: the symbology plug-in of quarnel.
#include "gtin13/gtin13_symbology.h"

#include "frame/core/checked.h"
#include "frame/job/draw_modules.h"
#include "frame/settings/settings.h"
#include "gtin13/gtin13_diagnostics.h"
#include "gtin13/gtin13_tables.h"

namespace {

// Text offsets from the symbol's right end, mm: the leading digit stands left of the start guard, the two
// groups of six under the halves; all tops 1 mm above the bottom of the guard bars.
constexpr double kLeadingDigitFromEndMm = 33;
constexpr double kLeftGroupFromEndMm = 28;
constexpr double kRightGroupFromEndMm = 13;
constexpr double kTextAboveBarEndMm = 1;

// ISO/IEC 15420: quiet zones of 11 X before and 7 X after the bars; X from 0.264 mm (magnification 0.8) to
// 0.66 mm (2.0). 95 modules: guards 3 + 5 + 3, twelve digits of 7. The sample's check digit 1 comes from the
// weights 1 and 3 (4+0+0+18+3+24+1+9+3+9+9+9 = 89).
const SymbologyFacts kGtin13Facts{
    .name = QStringLiteral("GTIN-13"),
    .quietLeftModules = 11,
    .quietRightModules = 7,
    .minModuleMm = 0.264f,
    .maxModuleMm = 0.66f,
    .standardLength = kGtin13Length,
    .standardModules = 95,
    .sampleLine = QStringLiteral("4006381333931"),
};

// What both filters share: the facts, the warning for a wrong check digit and the composition.
class Gtin13Base : public Symbology {
public:
    const SymbologyFacts& facts() const override { return kGtin13Facts; }
    QStringList textWarnings(const QString& text) const override {
        if (const auto expected = gtin13ExpectedCheckDigit(text))
            return {QStringLiteral("wrong check digit %1, expected %2 (printed as it stands)")
                        .arg(text.back())
                        .arg(*expected)};
        return {};
    }
    void composeLabel(const QString& text, LabelContext& ctx) const override {
        composeGtin13Label(text, ctx);
    }
};

class Gtin13Symbology final : public Gtin13Base {
public:
    std::optional<QString> skipReason(const QString& line) const override { return gtin13SkipReason(line); }
    std::optional<QString> filterLine(const QString& line) const override { return filterGtin13Line(line); }
};

class Gtin13CheckDigitSymbology final : public Gtin13Base {
public:
    std::optional<QString> skipReason(const QString& line) const override {
        return gtin13SkipReason(line, true);
    }
    std::optional<QString> filterLine(const QString& line) const override {
        return filterGtin13LineAddingCheckDigit(line);
    }
};

} // namespace

void composeGtin13Label(const QString& text, LabelContext& ctx) {
    LabelState& state = ctx.state;
    Printer& printer = ctx.printer;

    static const QString guard = QStringLiteral("101"), centre = QStringLiteral("01010");
    SetParity(QStringView(text).mid(0, 1), state.ParityPattern);
    DrawModules(guard, ctx);
    for (int16_t k = 2; k <= 13; ++k) {
        if (k == 8)
            DrawModules(centre, ctx);
        DrawModules(digitPatternView(QStringView(text).mid(k - 1, 1), k, state.ParityPattern), ctx);
    }
    DrawModules(guard, ctx);

    state.BarEndX = printer.CurrentX();
    state.BarEndY = printer.CurrentY();

    printer.setCurrentX(toFloatChecked(state.BarEndX - kLeadingDigitFromEndMm));
    printer.setCurrentY(toFloatChecked(state.BarEndY - kTextAboveBarEndMm));
    printer.setFontName(QStringLiteral("times new roman"));
    printer.setFontSize(10);
    printer.Print(text.mid(0, 1));

    printer.setCurrentX(toFloatChecked(state.BarEndX - kLeftGroupFromEndMm));
    printer.setCurrentY(toFloatChecked(state.BarEndY - kTextAboveBarEndMm));
    printer.Print(text.mid(1, 6));

    printer.setCurrentY(toFloatChecked(state.BarEndY - kTextAboveBarEndMm));
    printer.setCurrentX(toFloatChecked(state.BarEndX - kRightGroupFromEndMm));
    printer.Print(text.mid(7, 6));
}

const Symbology& gtin13Symbology() {
    static const Gtin13Symbology instance;
    return instance;
}

const Symbology& gtin13CheckDigitSymbology() {
    static const Gtin13CheckDigitSymbology instance;
    return instance;
}
