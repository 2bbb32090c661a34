// labelsheet's job: the settings it prints with, and the shared job loop run with its counts and notes.
#include "apps/labelsheet/batch_job.h"

#include "code39/code39_diagnostics.h"
#include "code39/code39_symbology.h"
#include "frame/job/data_file.h"
#include "frame/job/draw_modules.h"
#include "gtin13/gtin13_diagnostics.h"
#include "gtin13/gtin13_symbology.h"

double BatchPlan::nominalModuleWidthMm() const {
    return renderer.widthFromLineThickness ? double(settings.LineThickness) : 0.325;
}

double BatchPlan::moduleWidthMm() const {
    return job.bars.snapDpi > 0 ? snappedModuleWidthMm(nominalModuleWidthMm(), job.bars.snapDpi)
                                : nominalModuleWidthMm();
}

std::optional<QString> reductionRefusal(const BatchPlan& plan) {
    const double w = plan.moduleWidthMm();
    // A narrow bar is one module: what is left of it must be at least a quarter of the module.
    if (plan.job.bars.reductionMm > 0.75 * w + 1e-9)
        return QStringLiteral(
                   "--bar-width-reduction %1 would leave a narrow bar of %2 mm, less than a quarter "
                   "of the %3 mm module (at most %4 mm)")
            .arg(plan.job.bars.reductionMm)
            .arg(w - plan.job.bars.reductionMm, 0, 'f', 3)
            .arg(w, 0, 'f', 3)
            .arg(0.75 * w, 0, 'f', 3);
    return std::nullopt;
}

QStringList barAdjustmentSummary(const BatchPlan& plan) {
    QStringList parts;
    if (const int dpi = plan.job.bars.snapDpi; dpi > 0) {
        const int dots = moduleDots(plan.nominalModuleWidthMm(), dpi);
        parts << QStringLiteral("module %1 mm -> %2 mm (%3 dot%4 at %5 dpi)")
                     .arg(plan.nominalModuleWidthMm(), 0, 'f', 3)
                     .arg(plan.moduleWidthMm(), 0, 'f', 3)
                     .arg(dots)
                     .arg(dots == 1 ? "" : "s")
                     .arg(dpi);
    }
    if (plan.job.bars.reductionMm > 0)
        parts << QStringLiteral("bars %1 mm narrower").arg(plan.job.bars.reductionMm, 0, 'f', 3);
    return parts;
}

double BatchPlan::standardLabelWidthMm() const {
    // Code 39: 16 blocks of 13 modules (start, 14 characters or blanks, stop). GTIN-13: 95 modules.
    return (kind == SymbologyKind::Code39 ? 208 : 95) * moduleWidthMm();
}

BatchPlan makeBatchPlan(const BatchOptions& options, const std::optional<QByteArray>& settingsFile) {
    BatchPlan plan;
    plan.kind = options.symbology;
    const bool code39 = options.symbology == SymbologyKind::Code39;
    plan.symbology = code39 ? &code39Symbology() : &gtin13Symbology();
    plan.renderer = code39 ? kSettableWidthRenderer : kFixedWidthRenderer;

    Module1::SettingsRecord& s = plan.settings;
    if (settingsFile)
        Module1::parseSettingsLine(*settingsFile, code39, s);
    const SettingsOverrides& o = options.overrides;
    if (o.labelsPerRow)
        s.LabelsPerRow = *o.labelsPerRow;
    if (o.rows)
        s.TotalRows = *o.rows;
    if (o.topMm)
        s.TopMargin = *o.topMm;
    if (o.leftMm)
        s.LeftMargin = *o.leftMm;
    if (o.hgapMm)
        s.HorizontalSpace = *o.hgapMm;
    if (o.vpitchMm)
        s.VerticalSpace = *o.vpitchMm;
    if (o.lineThicknessMm)
        s.LineThickness = *o.lineThicknessMm;
    if (!options.dataPath.isEmpty())
        s.DataFile = options.dataPath;

    plan.job.startCells = options.start;
    plan.job.copies = options.copies;
    plan.job.offsetXMm = options.offsetXMm;
    plan.job.offsetYMm = options.offsetYMm;
    plan.job.bars = {options.barWidthReductionMm, options.snapDpi};
    plan.printerDpi = options.snapDpi > 0 ? options.snapDpi : options.printerDpi;
    plan.job.emptyCellWidthMm = plan.standardLabelWidthMm();
    return plan;
}

std::vector<LineNote> notesForLine(SymbologyKind kind, int64_t lineNumber, const QString& line,
                                   const std::optional<QString>& text) {
    std::vector<LineNote> notes;
    if (kind == SymbologyKind::Code39) {
        if (!text) {
            notes.push_back(
                {lineNumber, line, code39SkipReason(line).value_or(QStringLiteral("skipped")), false});
            return notes;
        }
        constexpr qsizetype kCharactersNamed = 10; // per line; the others are counted
        for (const QString& message : code39UnencodableCharacters(*text, kCharactersNamed))
            notes.push_back({lineNumber, line, message, true});
    } else {
        if (!text) {
            notes.push_back(
                {lineNumber, line, gtin13SkipReason(line).value_or(QStringLiteral("skipped")), false});
            return notes;
        }
        if (const auto expected = gtin13ExpectedCheckDigit(*text))
            notes.push_back({lineNumber, line,
                             QStringLiteral("wrong check digit %1, expected %2 (printed as it stands)")
                                 .arg(text->back())
                                 .arg(*expected),
                             true});
    }
    return notes;
}

BatchSummary runBatchJob(const BatchPlan& plan, LineSource& lines, Printer& printer,
                         const std::function<void(const LineNote&)>& onNote,
                         const std::function<void(const BatchSummary&)>& onProgress) {
    BatchSummary summary;
    JobOptions job = plan.job;
    // The plan's own hooks (an inspection's) run after these.
    job.onLine = [&, inner = plan.job.onLine](int64_t lineNumber, const QString& line,
                                              const std::optional<QString>& text) {
        summary.linesRead = lineNumber;
        if (!text)
            ++summary.skipped;
        std::vector<LineNote> notes = notesForLine(plan.kind, lineNumber, line, text);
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
    };
    job.onLabel = [&, inner = plan.job.onLabel](int64_t labelNumber, const LabelGrid& grid) {
        summary.labels = labelNumber;
        if (inner)
            inner(labelNumber, grid);
    };
    LabelState state;
    RunLabelJob(lines, *plan.symbology, plan.renderer, plan.settings, state, printer, job);
    if (summary.labels > 0)
        summary.pages = labelCell(plan.settings, plan.job.startCells + summary.labels).page;
    return summary;
}
