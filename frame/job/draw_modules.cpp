// The bar module renderer: one filled box per module, coordinates in double rounded to float at the
// hand-over.
#include "frame/job/draw_modules.h"

#include "frame/core/checked.h"
#include "frame/printing/module_row.h"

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
    DrawModules(QStringView(modules), ctx);
}

void DrawModules(QStringView modules, LabelContext& ctx) {
    Printer& printer = ctx.printer;
    LabelState& state = ctx.state;
    const RendererVariant& variant = ctx.renderer;
    const BarAdjustment& adjust = ctx.bars;

    printer.setScaleMode(kScaleMillimetres);

    LabelContext::ModuleGeometry& g = ctx.geometry;
    const double nominal = nominalModuleWidthMm(variant, ctx.settings);
    if (g.nominalMm != nominal || g.snapDpi != adjust.snapDpi || g.reductionMm != adjust.reductionMm) {
        g.nominalMm = nominal;
        g.snapDpi = adjust.snapDpi;
        g.reductionMm = adjust.reductionMm;
        g.widthMm = moduleWidthMm(variant, ctx.settings, adjust);
        // Half the reduction comes off each side of a bar, that is of a run of black modules. On a dot grid
        // it is whole dots, the odd one off the right side: bar edges stay on the grid.
        g.trimLeftMm = g.trimRightMm = adjust.reductionMm / 2;
        if (adjust.snapDpi > 0 && adjust.reductionMm > 0) {
            const int dots = reductionDots(adjust.reductionMm, adjust.snapDpi);
            g.trimLeftMm = double(dots / 2) * dotMm(adjust.snapDpi);
            g.trimRightMm = double(dots - dots / 2) * dotMm(adjust.snapDpi);
        }
    }
    const double w = g.widthMm, trimLeft = g.trimLeftMm, trimRight = g.trimRightMm;
    // The digits' 7-module patterns get 10 mm bars; guards (3 and 5 modules) reach one fifth lower.
    const double h = variant.heightByLength && modules.size() != 7 ? 12.0 : 10.0;

    // The module count is a 16-bit value: a longer working string overflows before anything is drawn.
    const qsizetype n = modules.size() + (variant.trailingSpaceModule ? 1 : 0);
    if (n > std::numeric_limits<int16_t>::max())
        throw RuntimeError::overflow();

    // The appended module is the inter-character gap, a "0". The row's top and bottom are the same for
    // every module; checked at the first, as each module's were.
    ModuleRow row;
    row.modules = modules.constData();
    row.given = modules.size();
    row.count = n;
    row.startX = state.CursorX;
    row.widthMm = w;
    row.trimLeftMm = trimLeft;
    row.trimRightMm = trimRight;
    if (n > 0) {
        row.y1 = toFloatChecked(state.CursorY);
        row.y2 = toFloatChecked(state.CursorY + h);
    }
    // A front end takes the whole string at once: the same boxes without a call for each module. Only where
    // no position can pass the float range: an overflow stops at its module, the cursor after the ones before.
    double endX = state.CursorX;
    for (qsizetype k = 0; k < n; ++k)
        endX += w;
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (!ctx.modulesLooked) {
        ctx.modules = dynamic_cast<ModuleSurface*>(&printer);
        ctx.modulesLooked = true;
    }
    ModuleSurface* surface = ctx.modules;
    if (surface && std::fabs(state.CursorX) <= kFloatMax && std::fabs(endX) <= kFloatMax) {
        surface->drawModules(row);
        state.CursorX = endX;
        return;
    }
    forEachModuleBox(
        row, [&](float x1, float x2, int32_t colour) { printer.Line(x1, row.y1, x2, row.y2, colour); },
        &state.CursorX);
}
