// The bar module renderer: one filled box per module, coordinates in double rounded to float at the
// hand-over.
#include "frame/job/draw_modules.h"

#include "frame/core/checked.h"

#include <cmath>
#include <limits>

int moduleDots(double widthMm, double dpi) {
    return std::max(1, int(std::lround(widthMm / dotMm(dpi))));
}

double snappedModuleWidthMm(double widthMm, double dpi) {
    return moduleDots(widthMm, dpi) * dotMm(dpi);
}

int reductionDots(double reductionMm, double dpi) {
    return reductionMm > 0 ? int(std::lround(reductionMm / dotMm(dpi))) : 0;
}

double snappedReductionMm(double reductionMm, double dpi) {
    return reductionDots(reductionMm, dpi) * dotMm(dpi);
}

double nextDotEdgeMm(double xMm, double dpi) {
    // A cursor that sums whole dots carries rounding of about 1e-13 mm: it is on the grid, not one dot short.
    constexpr double kOnGridDots = 1e-6;
    return std::ceil(xMm / dotMm(dpi) - kOnGridDots) * dotMm(dpi);
}

double nominalModuleWidthMm(const RendererVariant& variant, const Module1::SettingsRecord& settings) {
    return variant.widthFromLineThickness ? double(settings.LineThickness) : 0.325;
}

double moduleWidthMm(const RendererVariant& variant, const Module1::SettingsRecord& settings,
                     const BarAdjustment& adjust) {
    const double w = nominalModuleWidthMm(variant, settings);
    return adjust.snapDpi > 0 ? snappedModuleWidthMm(w, adjust.snapDpi) : w;
}

void DrawModules(const QString& modules, LabelContext& ctx) {
    Printer& printer = ctx.printer;
    LabelState& state = ctx.state;
    const RendererVariant& variant = ctx.renderer;
    const BarAdjustment& adjust = ctx.bars;

    printer.setScaleMode(kScaleMillimetres);

    const double w = moduleWidthMm(variant, ctx.settings, adjust);
    // The digits' 7-module patterns get 10 mm bars; guards (3 and 5 modules) reach one fifth lower.
    const double h = variant.heightByLength && modules.size() != 7 ? 12.0 : 10.0;
    // Half the reduction comes off each side of a bar, that is of a run of black modules. On a dot grid it is
    // whole dots, the odd one off the right side: bar edges stay on the grid.
    double trimLeft = adjust.reductionMm / 2, trimRight = trimLeft;
    if (adjust.snapDpi > 0 && adjust.reductionMm > 0) {
        const int dots = reductionDots(adjust.reductionMm, adjust.snapDpi);
        trimLeft = double(dots / 2) * dotMm(adjust.snapDpi);
        trimRight = double(dots - dots / 2) * dotMm(adjust.snapDpi);
    }

    // The module count is a 16-bit value: a longer working string overflows before anything is drawn.
    const qsizetype n = modules.size() + (variant.trailingSpaceModule ? 1 : 0);
    if (n > std::numeric_limits<int16_t>::max())
        throw RuntimeError::overflow();

    const QChar* chars = modules.constData();
    const qsizetype given = modules.size();
    // The appended module is the inter-character gap, a "0".
    auto isSpace = [&](qsizetype k) { return k < 0 || k >= given || chars[k] == u'0'; };
    // The row's top and bottom are the same for every module; checked at the first, as each module's were.
    float y1 = 0, y2 = 0, nextX1 = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const bool space = isSpace(k);
        if (k == 0) {
            y1 = toFloatChecked(state.CursorY);
            y2 = toFloatChecked(state.CursorY + h);
        }
        // A bar's first and last modules give up `trim` to white, inside their own module, so the symbol's
        // width and every space's module edges stay; the string's ends count as bar ends.
        const double cutLeft = !space && trimLeft > 0 && (k == 0 || isSpace(k - 1)) ? trimLeft : 0;
        const double cutRight = !space && trimRight > 0 && (k + 1 == n || isSpace(k + 1)) ? trimRight : 0;
        // A module starts where the one before ended: the same double, so the same float.
        const float x1 = k == 0 ? toFloatChecked(state.CursorX) : nextX1;
        const float x2 = toFloatChecked(state.CursorX + w);
        nextX1 = x2;
        if (cutLeft == 0 && cutRight == 0) {
            printer.Line(x1, y1, x2, y2, space ? kWhite : kBlack);
        } else {
            printer.Line(toFloatChecked(state.CursorX + cutLeft), y1,
                         toFloatChecked(state.CursorX + w - cutRight), y2, kBlack);
            // The white slivers keep the module's area painted; the right one last, so the current position
            // is the module's corner as without a reduction.
            if (cutLeft > 0)
                printer.Line(x1, y1, toFloatChecked(state.CursorX + cutLeft), y2, kWhite);
            if (cutRight > 0)
                printer.Line(toFloatChecked(state.CursorX + w - cutRight), y1, x2, y2, kWhite);
        }
        state.CursorX += w;
    }
}
