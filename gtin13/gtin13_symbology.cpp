// GTIN-13 labels: the symbology plug-in of quarnel.
#include "gtin13/gtin13_symbology.h"

#include "frame/core/checked.h"
#include "frame/job/draw_modules.h"
#include "frame/settings/settings.h"
#include "gtin13/gtin13_tables.h"

namespace {

constexpr qsizetype kLineLength = 13;

// Only ASCII digits: a sign, separator or exponent would lose its 7 modules and print an unreadable symbol.
bool isThirteenDigits(QStringView text) {
    if (text.size() != kLineLength)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Text offsets from the symbol's right end, mm: the leading digit stands left of the start guard, the two
// groups of six under the halves; all tops 1 mm above the bottom of the guard bars.
constexpr double kLeadingDigitFromEndMm = 33;
constexpr double kLeftGroupFromEndMm = 28;
constexpr double kRightGroupFromEndMm = 13;
constexpr double kTextAboveBarEndMm = 1;

class Gtin13Symbology final : public Symbology {
public:
    std::optional<QString> filterLine(const QString& line) const override { return filterGtin13Line(line); }
    void composeLabel(const QString& text, LabelContext& ctx) const override {
        composeGtin13Label(text, ctx);
    }
};

class Gtin13CheckDigitSymbology final : public Symbology {
public:
    std::optional<QString> filterLine(const QString& line) const override {
        return filterGtin13LineAddingCheckDigit(line);
    }
    void composeLabel(const QString& text, LabelContext& ctx) const override {
        composeGtin13Label(text, ctx);
    }
};

} // namespace

std::optional<QString> filterGtin13Line(const QString& line) {
    QString trimmed = Module1::trimSpaces(line);
    if (!isThirteenDigits(trimmed))
        return std::nullopt;
    return trimmed;
}

std::optional<QString> filterGtin13LineAddingCheckDigit(const QString& line) {
    QString trimmed = Module1::trimSpaces(line);
    if (trimmed.size() == kLineLength - 1 && isThirteenDigits(trimmed + u'0'))
        return trimmed + QChar(u'0' + gtin13CheckDigit(trimmed));
    return filterGtin13Line(line);
}

void composeGtin13Label(const QString& text, LabelContext& ctx) {
    LabelState& state = ctx.state;
    Printer& printer = ctx.printer;

    static const QString guard = QStringLiteral("101"), centre = QStringLiteral("01010");
    SetParity(QStringView(text).mid(0, 1), state.ParityPattern);
    DrawModules(guard, ctx);
    for (int16_t k = 2; k <= 13; ++k) {
        if (k == 8)
            DrawModules(centre, ctx);
        DrawModules(DigitPattern(QStringView(text).mid(k - 1, 1), k, state.ParityPattern), ctx);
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
