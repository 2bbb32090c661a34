// A job's plan: the settings it prints with, and the shared job loop run with its counts and notes.
#include "frame/job/job_plan.h"

#include "frame/job/csv_column.h"
#include "frame/job/data_file.h"
#include "frame/job/draw_modules.h"
#include "frame/sheets/sheet_fit.h"

#include <cmath>

double BatchPlan::nominalModuleWidthMm() const {
    return ::nominalModuleWidthMm(renderer, settings);
}

double BatchPlan::moduleWidthMm() const {
    return ::moduleWidthMm(renderer, settings, job.bars);
}

std::optional<QString> moduleWidthRefusal(const BatchPlan& plan, const QString& source, double pageWidthMm) {
    // Not one bar of it would fit: the page cuts every box, and such widths overflow the PDF's units.
    const double w = plan.nominalModuleWidthMm();
    if (!(w <= pageWidthMm))
        return QStringLiteral("%1 %2 mm is wider than the page (%3 mm)")
            .arg(source, QString::fromLatin1(Module1::formatFloat(float(w))))
            .arg(pageWidthMm, 0, 'f', 1);
    return std::nullopt;
}

std::optional<QString> reductionRefusal(const BatchPlan& plan) {
    const double w = plan.moduleWidthMm();
    // A narrow bar is one module: what is left of it must be at least a quarter of the module.
    const double reduction = plan.job.bars.reductionMm;
    if (reduction <= maxReductionMm(w) + 1e-9)
        return std::nullopt;
    // The reduction is the printer's own spread (a calibration measured it): a wider module holds it.
    QString wider;
    if (!plan.renderer.widthFromLineThickness) {
        // A module fixed by the symbology: nothing wider to offer.
    } else if (const double dpi = plan.job.bars.snapDpi; dpi > 0) {
        int dots = moduleDots(w, dpi);
        while (maxReductionMm(dots * dotMm(dpi)) + 1e-9 < reduction)
            ++dots;
        wider = QStringLiteral("; a module of %1 mm (%2 dots at %3 dpi) holds it")
                    .arg(dots * dotMm(dpi), 0, 'f', 3)
                    .arg(dots)
                    .arg(dpi);
    } else {
        wider = QStringLiteral("; a module of %1 mm holds it")
                    .arg(std::ceil(reduction / 0.75 * 1000) / 1000, 0, 'f', 3);
    }
    return QStringLiteral("--bar-width-reduction %1 would leave a narrow bar of %2 mm, less than a quarter "
                          "of the %3 mm module (at most %4 mm)%5")
        .arg(reduction)
        .arg(w - reduction, 0, 'f', 3)
        .arg(w, 0, 'f', 3)
        .arg(maxReductionMm(w), 0, 'f', 3)
        .arg(wider);
}

QStringList barAdjustmentSummary(const BatchPlan& plan) {
    QStringList parts;
    if (const double dpi = plan.job.bars.snapDpi; dpi > 0) {
        const int dots = moduleDots(plan.nominalModuleWidthMm(), dpi);
        parts << QStringLiteral("module %1 mm -> %2 mm (%3 dot%4 at %5 dpi)")
                     .arg(plan.nominalModuleWidthMm(), 0, 'f', 3)
                     .arg(plan.moduleWidthMm(), 0, 'f', 3)
                     .arg(dots)
                     .arg(dots == 1 ? "" : "s")
                     .arg(dpi);
    }
    if (const double dpi = plan.job.bars.snapDpi; plan.requestedReductionMm > 0 && dpi > 0) {
        // On a dot grid the reduction is whole dots: say what was made of the one asked for.
        const int dots = reductionDots(plan.job.bars.reductionMm, dpi);
        parts << QStringLiteral("bars %1 mm narrower (%2 dot%3 for the %4 mm asked)")
                     .arg(plan.job.bars.reductionMm, 0, 'f', 3)
                     .arg(dots)
                     .arg(dots == 1 ? "" : "s")
                     .arg(plan.requestedReductionMm, 0, 'f', 3);
    } else if (plan.job.bars.reductionMm > 0) {
        parts << QStringLiteral("bars %1 mm narrower").arg(plan.job.bars.reductionMm, 0, 'f', 3);
    }
    return parts;
}

double BatchPlan::standardLabelWidthMm() const {
    return symbology->facts().standardModules * moduleWidthMm();
}

BatchPlan programPlan(const AppProfile& profile, const Module1::SettingsRecord& settings) {
    BatchPlan plan;
    plan.program = profile;
    plan.symbology = profile.symbology;
    plan.renderer = profile.renderer;
    plan.settings = settings;
    return plan;
}

SymbolBox measureSymbolBox(const BatchPlan& plan) {
    const SymbologyFacts& facts = plan.symbology->facts();
    auto compose = [&](Printer& surface) {
        LabelState state;
        LabelContext ctx{surface, state, plan.settings, plan.renderer, plan.job.bars};
        plan.symbology->composeLabel(QString(facts.standardLength, u'0'), ctx);
        return state.CursorX;
    };
    return measureSymbolBox(compose, {plan.moduleWidthMm(), facts.quietLeftModules, facts.quietRightModules});
}

QByteArray settingsForWindows(const BatchPlan& plan) {
    return settingsForWindows(plan.settings, plan.program.hasLineThickness);
}

void fitToSheet(BatchPlan& plan, const LabelSheet& sheet) {
    plan.sheet = sheet;
    plan.symbol = measureSymbolBox(plan);
    const SheetGrid grid = centredGrid(*plan.sheet, plan.symbol);
    Module1::SettingsRecord& s = plan.settings;
    s.LabelsPerRow = grid.labelsPerRow;
    s.TotalRows = grid.rows;
    s.TopMargin = grid.topMm;
    s.LeftMargin = grid.leftMm;
    s.HorizontalSpace = grid.hgapMm;
    s.VerticalSpace = grid.vpitchMm;
}

QPointF BatchPlan::cellOrigin(int16_t row, int16_t column, const QString& text) const {
    const LabelSheet& s = *sheet;
    const double barsMm = symbology->symbolModules(text) * moduleWidthMm();
    // Across: the bars in the middle of the label. Down: the symbol and its text, as centredGrid puts them.
    return {s.leftMm + (column - 1) * s.hpitchMm + (s.labelWidthMm - barsMm) / 2 - symbol.barsLeftMm,
            s.topMm + (row - 1) * s.vpitchMm + (s.labelHeightMm - symbol.marksMm.height()) / 2 -
                symbol.marksMm.top()};
}

std::optional<QString> BatchPlan::labelFitRefusal(const QString& text) const {
    if (!sheet)
        return std::nullopt;
    const double w = moduleWidthMm();
    const double neededMm = symbology->symbolModules(text) * w + symbol.quietLeftMm + symbol.quietRightMm;
    // Figures are given to 0.01 mm at best: a hundredth of that is no overlap.
    if (neededMm <= sheet->labelWidthMm + 1e-4)
        return std::nullopt;
    // Everything across scales with the module; rounded down, so the module named does fit.
    const double widest = std::floor(sheet->labelWidthMm / (neededMm / w) * 1000) / 1000;
    return QStringLiteral("its symbol with its quiet zones is %1 mm wide at a %2 mm module, more than the "
                          "%3 mm label (a module of at most %4 mm fits it)")
        .arg(neededMm, 0, 'f', 2)
        .arg(w, 0, 'f', 3)
        .arg(sheet->labelWidthMm, 0, 'f', 2)
        .arg(widest, 0, 'f', 3);
}

BatchSummary runBatchJob(const BatchPlan& plan, LineSource& lines, Printer& printer,
                         const std::function<void(const LineNote&)>& onNote,
                         const std::function<void(const BatchSummary&)>& onProgress) {
    BatchSummary summary;
    JobOptions job = plan.job;
    // The plan's own hooks (an inspection's) run after these.
    // Spreadsheet records are named by the data line they begin on; a missing field says so.
    const auto* columns = dynamic_cast<const CsvColumnSource*>(&lines);
    // The line's notes are made here, once, for the plan's own hook too.
    job.onNotes = {};
    job.onLine = [&, inner = plan.job.onLine, innerNotes = plan.job.onNotes](
                     int64_t recordNumber, const QString& line, const std::optional<QString>& text) {
        summary.linesRead = recordNumber;
        if (!text)
            ++summary.skipped;
        const LineReading reading = plan.symbology->read(line);
        summary.textMarks += reading.textMarkRemoved;
        summary.groupSpaces += reading.groupSpacesRemoved;
        const int64_t lineNumber = columns ? columns->lastLineNumber() : recordNumber;
        const std::vector<LineNote> read = notesForLine(reading, lineNumber, line, text);
        std::vector<LineNote> notes = read;
        if (!text && !notes.empty() && columns)
            if (const auto missing = columns->missingColumn()) {
                notes.front().message = *missing;
                notes.front().blank = false;
            }
        if (!text && !notes.empty() && !notes.front().blank)
            ++summary.lostLines;
        if (lines.lastLineCut())
            notes.insert(notes.begin(), {lineNumber, line,
                                         QStringLiteral("longer than %1 MiB: the rest of the line is skipped")
                                             .arg(kMaxLineBytes / (1024 * 1024)),
                                         true});
        for (const LineNote& note : notes) {
            if (note.warning)
                ++summary.warnings;
            if (onNote)
                onNote(note);
        }
        if (onProgress)
            onProgress(summary);
        if (inner)
            inner(lineNumber, line, text);
        if (innerNotes)
            innerNotes(read);
    };
    job.onLabel = [&, inner = plan.job.onLabel](int64_t labelNumber, const LabelGrid& grid) {
        summary.labels = labelNumber;
        if (inner)
            inner(labelNumber, grid);
    };
    if (plan.job.composeElsewhere)
        job.composeElsewhere = [&, inner = plan.job.composeElsewhere](int64_t labelNumber,
                                                                      const QString& text) {
            summary.labels = labelNumber;
            inner(labelNumber, text);
        };
    LabelState state;
    RunLabelJob(lines, *plan.symbology, plan.renderer, plan.settings, state, printer, job);
    if (summary.labels > 0)
        summary.pages = labelCell(plan.settings, plan.job.startCells + summary.labels).page;
    return summary;
}
