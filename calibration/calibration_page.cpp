// labelsheet's calibration page: rulers, the grid origin's cross and the ladder of bar width reductions.
#include "calibration/calibration_page.h"

#include "calibration/calibration_marks.h"
#include "frame/core/checked.h"
#include "frame/job/draw_modules.h"

#include <QRectF>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kReductionStepMm = 0.02;
constexpr int kReductionSteps = 6; // 0 to 0.12 mm
constexpr double kMarkMm = 0.15;   // width of ruler ticks: well over a dot at 203 dpi
// Rungs stacked below the cross: bars (12 mm at most), the text under them, the next caption above.
constexpr double kStackPitchMm = 22;
constexpr double kCaptionAboveMm = 4;
const QString kFont = QStringLiteral("times new roman");

void blackBox(Printer& p, double x1, double y1, double x2, double y2) {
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
        blackBox(p, x - kMarkMm / 2, 0, x + kMarkMm / 2, tickLength(x));
        if (x % 10 == 0 && x >= 20)
            text(p, x + 0.6, 3, 6, QString::number(x));
    }
    for (int y = 1; y < int(pageMm.height()); ++y) {
        blackBox(p, 0, y - kMarkMm / 2, tickLength(y), y + kMarkMm / 2);
        if (y % 10 == 0 && y >= 20)
            text(p, 3, y + 0.4, 6, QString::number(y));
    }
}

// The marks a scan of the page is measured by, in the corners and the bottom band, clear of the rulers.
// The marks laid out as on a page of `marksMm` whose top is `record.dropMm` down the real one.
void measurementMarks(Printer& p, QSizeF marksMm, const CalibrationRecord& record) {
    namespace marks = calibration_marks;
    p.setScaleMode(kScaleMillimetres);
    const QPointF down(0, record.dropMm);
    for (const QPointF& centre : marks::fiducialCentres(marksMm)) {
        const QPointF c = centre + down;
        blackBox(p, c.x() - marks::kFiducialSideMm / 2, c.y() - marks::kFiducialSideMm / 2,
            c.x() + marks::kFiducialSideMm / 2, c.y() + marks::kFiducialSideMm / 2);
    }
    const std::array<bool, marks::kStripBits> bits = marks::encode(record);
    for (int k = 0; k < marks::kStripBits; ++k) {
        if (!bits[size_t(k)])
            continue;
        const QPointF c = marks::stripCell(marksMm, k) + down;
        constexpr double half = marks::kStripCellMm / 2;
        blackBox(p, c.x() - half, c.y() - half, c.x() + half, c.y() + half);
    }
    const marks::Patch patch = marks::patch(record);
    const double top = marks::bandTopMm(marksMm) + record.dropMm, bottom = top + marks::kBandHeightMm;
    const double middle = top + marks::kBandHeightMm / 2;
    for (int k = 0; k < marks::kPatchBars; ++k) {
        const double x = patch.leftMm + k * patch.pitchMm;
        blackBox(p, x, top, x + patch.barMm, middle);
        blackBox(p, x, middle, x + patch.wideBarMm, bottom);
    }
    text(p, marks::kStripLeftMm, top - 4, 6,
         QStringLiteral("labelsheet --measure-calibration SCAN.png reads these marks"));
}

} // namespace

std::vector<double> calibrationReductions(const BatchPlan& plan) {
    std::vector<double> rungs;
    if (const double dpi = plan.job.bars.snapDpi; dpi > 0) {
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

CalibrationSymbol calibrationSymbol(const BatchPlan& plan, LineSource* lines) {
    int64_t lineNumber = 0;
    if (lines) {
        while (const std::optional<QString> line = lines->nextLine()) {
            ++lineNumber;
            const std::optional<QString> text = plan.symbology->filterLine(*line);
            // A line printed with a warning (a wrong check digit, a character without bars) reads wrong or
            // not at all on every rung.
            if (text && !lines->lastLineCut() &&
                notesForLine(*plan.symbology, lineNumber, *line, text).empty())
                return {*text, lineNumber};
        }
    }
    return {plan.symbology->facts().sampleLine, 0};
}

bool drawCalibrationPage(const BatchPlan& plan, const QString& symbolText, QSizeF pageMm, Printer& printer) {
    namespace marks = calibration_marks;
    const Module1::SettingsRecord& s = plan.settings;
    rulers(printer, pageMm);

    LabelState state;
    LabelGrid grid(s, state, plan.job.offsetXMm, plan.job.offsetYMm);
    const double originX = state.CursorX, originY = state.CursorY;
    // The first cell holds the cross, so no bar lies under it.
    constexpr double arm = marks::kCrossArmMm, half = marks::kCrossWidthMm / 2;
    blackBox(printer, originX - arm, originY - half, originX + arm, originY + half);
    blackBox(printer, originX - half, originY - arm, originX + half, originY - half);
    blackBox(printer, originX - half, originY + half, originX + half, originY + arm);
    // What the page draws besides the marks, which must keep clear of them.
    std::vector<QRectF> drawn{
        QRectF(QPointF(originX - arm, originY - arm), QPointF(originX + 60, originY + arm))};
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
        const double dpi = plan.job.bars.snapDpi;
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
        drawn.push_back(QRectF(QPointF(labelX - 1, labelY - kCaptionAboveMm - 3),
                               QPointF(std::max(state.CursorX, labelX + 30) + 1, labelY + 18)));
        state.CursorX += s.HorizontalSpace;
    }

    if (!marks::pageHasMarks(pageMm))
        return false;
    // The marks where they usually are, else the bottom row raised and the top right square lowered by the
    // fewest steps that clear what the page drew.
    for (int steps = 0; steps <= marks::kMostLiftSteps + marks::kMostDropSteps; ++steps)
        for (int lift = 0; lift <= std::min(steps, marks::kMostLiftSteps); ++lift) {
            const int drop = steps - lift;
            if (drop > marks::kMostDropSteps)
                continue;
            const double liftMm = lift * marks::kMarksStepMm, dropMm = drop * marks::kMarksStepMm;
            const QSizeF marksMm(pageMm.width(), pageMm.height() - liftMm - dropMm);
            if (!marks::pageHasMarks(marksMm))
                continue;
            const double top = marks::bandTopMm(marksMm) + dropMm, inset = marks::kFiducialInsetMm;
            const QRectF band(QPointF(inset - 3, top - 6),
                              QPointF(pageMm.width() - inset + 3, top + marks::kBandHeightMm + 3));
            const QPointF corner = marks::fiducialCentres(marksMm)[0] + QPointF(0, dropMm);
            const QRectF topRight(corner - QPointF(6, 6), corner + QPointF(6, 6));
            if (std::any_of(drawn.begin(), drawn.end(),
                            [&](const QRectF& r) { return r.intersects(band) || r.intersects(topRight); }))
                continue;
            CalibrationRecord record{originX, originY, plan.job.offsetXMm, plan.job.offsetYMm,
                                     plan.job.bars.snapDpi};
            record.liftMm = liftMm, record.dropMm = dropMm;
            measurementMarks(printer, marksMm, record);
            return true;
        }
    return false;
}
