// labelsheet's calibration page: rulers, the grid origin's cross and the ladder of bar width reductions.
#include "apps/labelsheet/calibration.h"

#include "frame/core/checked.h"
#include "frame/job/draw_modules.h"

#include <cmath>

namespace {

constexpr double kReductionStepMm = 0.02;
constexpr int kReductionSteps = 6; // 0 to 0.12 mm
constexpr double kMarkMm = 0.15;   // width of ruler ticks and cross arms: well over a dot at 203 dpi
constexpr double kCrossArmMm = 6;
// Rungs stacked below the cross: bars (12 mm at most), the text under them, the next caption above.
constexpr double kStackPitchMm = 24;
constexpr double kCaptionAboveMm = 4;
const QString kFont = QStringLiteral("times new roman");

void box(Printer& p, double x1, double y1, double x2, double y2) {
    p.Line(toFloatChecked(x1), toFloatChecked(y1), toFloatChecked(x2), toFloatChecked(y2), kBlack);
}

void text(Printer& p, double x, double y, float points, const QString& s) {
    p.setFontName(kFont);
    p.setFontSize(points);
    p.setCurrentX(toFloatChecked(x));
    p.setCurrentY(toFloatChecked(y));
    p.Print(s);
}

// Ticks every millimetre from the page's corner, longer every 5 and 10 mm, numbered every 10 mm.
void rulers(Printer& p, QSizeF pageMm) {
    p.setScaleMode(kScaleMillimetres);
    auto tickLength = [](int mm) { return mm % 10 == 0 ? 5.0 : mm % 5 == 0 ? 3.5 : 2.0; };
    for (int x = 1; x < int(pageMm.width()); ++x) {
        box(p, x - kMarkMm / 2, 0, x + kMarkMm / 2, tickLength(x));
        if (x % 10 == 0 && x >= 20)
            text(p, x + 0.6, 3, 6, QString::number(x));
    }
    for (int y = 1; y < int(pageMm.height()); ++y) {
        box(p, 0, y - kMarkMm / 2, tickLength(y), y + kMarkMm / 2);
        if (y % 10 == 0 && y >= 20)
            text(p, 3, y + 0.4, 6, QString::number(y));
    }
}

} // namespace

std::vector<double> calibrationReductions(const BatchPlan& plan) {
    std::vector<double> rungs;
    if (const int dpi = plan.job.bars.snapDpi; dpi > 0) {
        // On a dot grid a reduction is whole dots: one rung a dot, up to a third of the module and at least
        // one dot, the least a printer's ink spread can be answered with.
        const int most = std::max(1, int(std::floor(plan.moduleWidthMm() / 3 / dotMm(dpi) + 1e-9)));
        for (int dots = 0; dots <= most; ++dots) {
            BatchPlan rung = plan;
            rung.job.bars.reductionMm = dots * dotMm(dpi);
            if (!reductionRefusal(rung))
                rungs.push_back(rung.job.bars.reductionMm);
        }
        return rungs;
    }
    for (int k = 0; k <= kReductionSteps; ++k) {
        BatchPlan rung = plan;
        rung.job.bars.reductionMm = k * kReductionStepMm;
        // Past a third of a module a narrow space outgrows a wide bar less its reduction by too little:
        // zbar already misreads the exact Code 39 symbol (measured: 0.10 of 0.30 mm).
        if (!reductionRefusal(rung) && rung.job.bars.reductionMm < plan.moduleWidthMm() / 3 - 1e-9)
            rungs.push_back(rung.job.bars.reductionMm);
    }
    return rungs;
}

QString calibrationSample(SymbologyKind kind) {
    // GTIN-13: check digit 1 from the weights 1 and 3 (4+0+0+18+3+24+1+9+3+9+9+9 = 89).
    return kind == SymbologyKind::Code39 ? QStringLiteral("CAL-1234") : QStringLiteral("4006381333931");
}

void drawCalibrationPage(const BatchPlan& plan, const QString& symbolText, QSizeF pageMm, Printer& printer) {
    const Module1::SettingsRecord& s = plan.settings;
    rulers(printer, pageMm);

    LabelState state;
    LabelGrid grid(s, state, plan.job.offsetXMm, plan.job.offsetYMm);
    const double originX = state.CursorX, originY = state.CursorY;
    // The first cell holds the cross, so no bar lies under it.
    box(printer, originX - kCrossArmMm, originY - kMarkMm / 2, originX + kCrossArmMm, originY + kMarkMm / 2);
    box(printer, originX - kMarkMm / 2, originY - kCrossArmMm, originX + kMarkMm / 2, originY + kCrossArmMm);
    text(
        printer, originX + 1, originY + 1, 8,
        QStringLiteral("grid origin: left %1 mm, top %2 mm").arg(originX, 0, 'f', 2).arg(originY, 0, 'f', 2));

    const std::vector<double> rungs = calibrationReductions(plan);
    const int64_t cellsNeeded = int64_t(rungs.size()) + 1;
    const bool inGrid =
        s.LabelsPerRow >= 1 && (s.TotalRows < 1 || int64_t(s.LabelsPerRow) * s.TotalRows >= cellsNeeded);
    if (inGrid) {
        grid.step(printer);
        state.CursorX += plan.standardLabelWidthMm() + s.HorizontalSpace;
    }
    for (size_t k = 0; k < rungs.size(); ++k) {
        if (inGrid) {
            grid.step(printer);
        } else {
            state.CursorX = originX;
            state.CursorY = originY + double(k + 1) * kStackPitchMm;
        }
        if (plan.job.bars.snapDpi > 0)
            state.CursorX = nextDotEdgeMm(state.CursorX, plan.job.bars.snapDpi);
        const double labelX = state.CursorX, labelY = state.CursorY;
        const int dpi = plan.job.bars.snapDpi;
        text(printer, labelX, labelY - kCaptionAboveMm, 8,
             dpi > 0 ? QStringLiteral("reduction %1 mm (%2 dot%3)")
                           .arg(rungs[k], 0, 'f', 3)
                           .arg(reductionDots(rungs[k], dpi))
                           .arg(reductionDots(rungs[k], dpi) == 1 ? "" : "s")
                     : QStringLiteral("reduction %1 mm").arg(rungs[k], 0, 'f', 2));
        state.CursorX = labelX;
        state.CursorY = labelY;
        LabelContext ctx{printer, state, s, plan.renderer, {rungs[k], plan.job.bars.snapDpi}};
        plan.symbology->composeLabel(symbolText, ctx);
        state.CursorX += s.HorizontalSpace;
    }
}
