// labelsheet's job: the settings it prints with, and the shared job loop run with its counts and notes.
#include "apps/labelsheet/batch_job.h"

#include "apps/labelsheet/sheet_fit.h"

#include "frame/job/csv_column.h"
#include "code39/code39_diagnostics.h"
#include "code39/code39_symbology.h"
#include "frame/job/data_file.h"
#include "frame/job/draw_modules.h"
#include "gtin13/gtin13_diagnostics.h"
#include "gtin13/gtin13_symbology.h"

#include <charconv>
#include <cmath>
#include <limits>

double BatchPlan::nominalModuleWidthMm() const {
    return renderer.widthFromLineThickness ? double(settings.LineThickness) : 0.325;
}

double BatchPlan::moduleWidthMm() const {
    return job.bars.snapDpi > 0 ? snappedModuleWidthMm(nominalModuleWidthMm(), job.bars.snapDpi)
                                : nominalModuleWidthMm();
}

std::optional<QString> settingsLineThicknessRefusal(const QString& path, const QByteArray& content) {
    // NaN never reads from a file: a VerticalSpace still NaN means the reading stopped before LineThickness,
    // which the programs then never see either.
    Module1::SettingsRecord fromFile;
    fromFile.VerticalSpace = std::numeric_limits<float>::quiet_NaN();
    fromFile.LineThickness = std::numeric_limits<float>::quiet_NaN();
    Module1::parseSettingsLine(content, true, fromFile);
    if (std::isnan(fromFile.VerticalSpace))
        return std::nullopt;
    if (std::isnan(fromFile.LineThickness)) {
        // A number in form that no float holds: the programs' reader stops there and keeps 0.325 mm.
        // LineThickness is the seventh value of lintra's line.
        const QByteArray text = Module1::settingsNumberText(content, 6).value_or(QByteArray());
        QByteArrayView number = text;
        if (number.startsWith('+') || number.startsWith('-'))
            number = number.sliced(1);
        double value = 0;
        const char* end = number.data() + number.size();
        const auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
        if (number.isEmpty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
            return std::nullopt;
        const QString shown = QString::fromLatin1(text);
        if (ec == std::errc() && !std::isfinite(value))
            return QStringLiteral("settings file %1: LineThickness %2 is not a number").arg(path, shown);
        return QStringLiteral("settings file %1: LineThickness %2 is out of range").arg(path, shown);
    }
    if (!(fromFile.LineThickness >= kMinLineThicknessMm))
        return QStringLiteral("settings file %1: LineThickness %2 is below %3 mm, the narrowest module "
                              "labelsheet prints")
            .arg(path, QString::fromLatin1(Module1::formatFloat(fromFile.LineThickness)))
            .arg(double(kMinLineThicknessMm));
    return std::nullopt;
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
    // Code 39: 16 blocks of 13 modules (start, 14 characters or blanks, stop). GTIN-13: 95 modules.
    return (kind == SymbologyKind::Code39 ? 208 : 95) * moduleWidthMm();
}

BatchPlan makeBatchPlan(const BatchOptions& options, const std::optional<QByteArray>& settingsFile) {
    BatchPlan plan;
    plan.kind = options.symbology;
    const bool code39 = options.symbology == SymbologyKind::Code39;
    plan.symbology = code39                  ? &code39Symbology()
                     : options.addCheckDigit ? &gtin13CheckDigitSymbology()
                                             : &gtin13Symbology();
    plan.renderer = code39 ? kSettableWidthRenderer : kFixedWidthRenderer;

    Module1::SettingsRecord& s = plan.settings;
    if (settingsFile)
        Module1::parseSettingsLine(*settingsFile, code39, s);
    const SettingsOverrides& o = options.overrides;
    if (o.lineThicknessMm)
        s.LineThickness = *o.lineThicknessMm;
    if (!options.dataPath.isEmpty())
        s.DataFile = options.dataPath;

    plan.job.startCells = options.start;
    plan.job.copies = options.copies;
    plan.job.offsetXMm = options.offsetXMm;
    plan.job.offsetYMm = options.offsetYMm;
    plan.requestedReductionMm = options.barWidthReductionMm;
    plan.job.bars = {options.snapDpi > 0 ? snappedReductionMm(options.barWidthReductionMm, options.snapDpi)
                                         : options.barWidthReductionMm,
                     options.snapDpi};
    plan.printerDpi = options.snapDpi > 0 ? options.snapDpi : options.printerDpi;
    plan.job.emptyCellWidthMm = plan.standardLabelWidthMm();

    // A sheet's grid takes the settings file's place; single fields given on the command line still win.
    if (options.sheet) {
        plan.sheet = options.sheet;
        plan.symbol = measureSymbolBox(plan);
        const SheetGrid grid = centredGrid(*plan.sheet, plan.symbol);
        s.LabelsPerRow = grid.labelsPerRow;
        s.TotalRows = grid.rows;
        s.TopMargin = grid.topMm;
        s.LeftMargin = grid.leftMm;
        s.HorizontalSpace = grid.hgapMm;
        s.VerticalSpace = grid.vpitchMm;
    }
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
    // Spreadsheet records are named by the data line they begin on; a missing field says so.
    const auto* columns = dynamic_cast<const CsvColumnSource*>(&lines);
    job.onLine = [&, inner = plan.job.onLine](int64_t recordNumber, const QString& line,
                                              const std::optional<QString>& text) {
        summary.linesRead = recordNumber;
        if (!text)
            ++summary.skipped;
        const int64_t lineNumber = columns ? columns->lastLineNumber() : recordNumber;
        std::vector<LineNote> notes = notesForLine(plan.kind, lineNumber, line, text);
        if (!text && !notes.empty()) {
            if (plan.symbology == &gtin13CheckDigitSymbology())
                notes.front().message = gtin13SkipReason(line, true).value_or(notes.front().message);
            if (columns)
                if (const auto missing = columns->missingColumn())
                    notes.front().message = *missing;
        }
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
