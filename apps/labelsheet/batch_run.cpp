// labelsheet's run: command line, settings, data, output, the shared print job and the exit status.
#include "apps/labelsheet/batch_run.h"

#include "apps/labelsheet/batch_options.h"
#include "apps/labelsheet/batch_plan.h"
#include "apps/labelsheet/profile_commands.h"
#include "apps/labelsheet/run_output.h"
#include "calibration/calibration_marks.h"
#include "calibration/calibration_page.h"
#include "calibration/calibration_scan.h"
#include "calibration/scan_file.h"
#include "frame/core/errors.h"
#include "frame/core/regular_file.h"
#include "frame/core/small_file.h"
#include "frame/core/terminal_text.h"
#include "frame/inspection/layout_defects.h"
#include "frame/inspection/parallel_pages.h"
#include "frame/job/csv_column.h"
#include "frame/job/data_file.h"
#include "frame/job/job_progress.h"
#include "frame/job/read_ahead_lines.h"
#include "frame/printing/cups_queue.h"
#include "frame/printing/fonts.h"
#include "frame/printing/output_files.h"
#include "frame/printing/page_surface.h"
#include "frame/settings/settings.h"
#include "frame/sheets/sheet_catalogue.h"
#include "frame/sheets/sheet_fit.h"
#include "frame/sheets/sheet_outline.h"
#include "frame/sheets/sheet_sources.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Every control character a data line or a file name brings is shown escaped; the text is written whole,
// NULs included, so nothing in it can cut or rewrite the line on a terminal.
void say(const QString& text) {
    const QByteArray line = "labelsheet: " + escapeControls(text).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// The one place where the errors of the run's parts become its failure: a run-time error of the job or a
// surface says its number too. Whatever the step had begun to write is undone on the way out (RunOutput
// keeps nothing uncommitted).
template <typename Step> auto failingAsRun(Step&& step) {
    try {
        return step();
    } catch (const Failure& e) {
        // A value refused in a file the run reads is bad input, as on the command line.
        throw RunFailure{e.kind == Failure::Kind::PrinterProfileValue ? 2 : 1,
                         e.number != 0 ? QStringLiteral("%1 (error %2)").arg(e.message).arg(e.number)
                                       : e.message};
    }
}

// "1 line", "2 lines"
QString counted(int64_t n, const char* noun) {
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun)).arg(n == 1 ? "" : "s");
}

QString lineForMessage(QString line) {
    // Counted and cut by characters: never between the halves of a surrogate pair.
    qsizetype characters = 0, keep = 0;
    for (qsizetype k = 0; k < line.size() && characters <= 60; k += characterUnitsAt(line, k))
        if (++characters == 57)
            keep = k + characterUnitsAt(line, k);
    if (characters > 60)
        line = line.left(keep) + QStringLiteral("...");
    return line.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

// Lines shown without --skipped: the warnings and the lines that held a code, the first of them.
constexpr int kWarningsShown = 10;

// Why a run printed no label, in one line. Without --skipped the lines that held a code were shown already
// when there were few; blank lines never are.
QString nothingPrinted(const BatchSummary& summary, bool skippedListed) {
    const bool listed = skippedListed || (summary.lostLines == summary.skipped &&
                                          summary.lostLines + summary.warnings <= kWarningsShown);
    const QString why = summary.linesRead == 0 ? QStringLiteral("the data has no lines")
                        : summary.linesRead == 1
                            ? QStringLiteral("its only line was skipped")
                            : QStringLiteral("all %1 lines skipped").arg(summary.linesRead);
    return QStringLiteral("no label printed: %1%2")
        .arg(why, summary.linesRead == 0 || listed ? QString() : QStringLiteral(" (--skipped lists why)"));
}

// The queue's own resolution, for --snap-dpi printer.
int queueResolution(const QString& name) {
    requirePrinterQueue(name);
    const int dpi = cupsQueueResolution(name);
    if (dpi < 50 || dpi > 4800)
        throw RunFailure{1,
                         QStringLiteral("printer %1 reports %2 dpi: give --snap-dpi N").arg(name).arg(dpi)};
    return dpi;
}

// The catalogue, its unreadable lines and files said once as warnings.
LoadedCatalogue sheetCatalogue() {
    LoadedCatalogue loaded = loadSheetCatalogue();
    for (const QString& problem : loaded.problems)
        say(QStringLiteral("warning: %1").arg(problem));
    return loaded;
}

int listSheets(const QString& text) {
    const LoadedCatalogue loaded = sheetCatalogue();
    const std::vector<const SheetEntry*> found = loaded.catalogue.matching(text);
    if (found.empty()) {
        say(text.isEmpty() ? QStringLiteral("no sheet catalogue found (looked in %1)")
                                 .arg(sheetCataloguePaths().join(QStringLiteral(", ")))
                           : QStringLiteral("no sheet holds '%1'").arg(text));
        return 1;
    }
    QByteArray out;
    // A user's catalogue may hold anything: each field's control characters escaped, as in every message,
    // the tabs between the fields kept.
    for (const SheetEntry* e : found) {
        QStringList fields = formatSheetEntry(*e).split(QLatin1Char('\t'));
        for (QString& field : fields)
            field = escapeControls(field);
        out += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    say(loaded.summary());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The window programs measure the grid from the printable area's corner on a printer: for a queue whose area
// begins inside the paper, the sheet's grid is written less that corner, so its labels stay on the paper's.
int writeWindowSettings(const BatchOptions& options, const BatchPlan& givenPlan,
                        const std::optional<PrintableArea>& printable) {
    BatchPlan plan = givenPlan;
    const QString& program = plan.program.programName;
    if (plan.settings.DataFile == QLatin1String("-"))
        throw RunFailure{
            2, QStringLiteral("--write-settings: %1 reads its data from a file: give --data FILE, not -")
                   .arg(program)};
    if (printable && plan.sheet) {
        plan.settings.LeftMargin = float(plan.settings.LeftMargin - printable->leftMm);
        plan.settings.TopMargin = float(plan.settings.TopMargin - printable->topMm);
        say(QStringLiteral("note: measured for printer %1, whose printable area begins %2 mm right and %3 mm "
                           "down of the paper's corner, as %4 prints on it: the labels stay on the sheet's")
                .arg(options.printerName)
                .arg(printable->leftMm, 0, 'f', 2)
                .arg(printable->topMm, 0, 'f', 2)
                .arg(program));
    } else if (plan.sheet && options.output != OutputKind::Printer) {
        say(QStringLiteral("note: %1 measures the grid from a printer's printable area, not the paper's "
                           "corner: for a printer whose area begins inside the paper, give --printer QUEUE "
                           "so the labels stay on the sheet's")
                .arg(program));
    }
    if (const auto reason = writeSmallFile(options.writeSettingsPath, settingsForWindows(plan)))
        throw RunFailure{1, QStringLiteral("cannot write %1: %2").arg(options.writeSettingsPath, *reason)};
    if (plan.sheet)
        if (const auto why = symbolFitProblem(*plan.sheet, plan.symbol))
            say(QStringLiteral("warning: on the %1 sheet's labels %2").arg(plan.sheet->name, *why));
    // The parameters dialog keeps a module of at least 0.325 mm.
    if (plan.program.hasLineThickness && plan.settings.LineThickness < Module1::kLineThicknessFloor)
        say(QStringLiteral("note: module %1 mm: %3's parameters dialog raises it to %2 mm at its next OK, "
                           "and the sheet no longer fits its labels; print from %3 without opening it")
                .arg(QString::fromLatin1(Module1::formatFloat(plan.settings.LineThickness)),
                     QString::fromLatin1(Module1::formatFloat(Module1::kLineThicknessFloor)), program));
    if (!options.notInSettings.isEmpty())
        say(QStringLiteral("note: a settings file cannot hold %1: %2 prints without %3")
                .arg(options.notInSettings.join(QStringLiteral(", ")), program,
                     options.notInSettings.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    const QString paper = options.pageSize.name();
    say(QStringLiteral("%1 settings written to %2; print on %3 paper%4")
            .arg(program, options.writeSettingsPath, paper,
                 plan.sheet ? QStringLiteral(" (the %1 sheet)").arg(plan.sheet->name) : QString()));
    return 0;
}

// What the run prints from: the options as resolved, the plan, the data.
struct RunInput {
    BatchOptions options;
    BatchPlan plan;
    std::unique_ptr<DataFile> file; // none for a calibration page without data
    std::unique_ptr<CsvColumnSource> columns;
    LineSource* lines = nullptr; // the file's lines, or one column of them
    bool fromStdin = false;
    QString dataPath;
    QSizeF pageMm;
    // On a printer queue whose printer cannot mark the whole paper: the part it can, in mm from the paper's
    // corner.
    std::optional<PrintableArea> printable;
    bool snappedToQueue = false; // the module made whole dots of the queue's resolution by default
    QPointF queueShiftMm;        // the printable area's corner the job was moved to (--origin printable)
};

// On a printer queue: where its printer can mark and, with the printable area as the origin (as the window
// programs print), the job moved to that corner, so the queue gets what Qt's printing used to send. The
// job's marks are then in the paper's coordinates, as the inspection needs them.
void placeOnQueue(RunInput& in) {
    if (in.options.output != OutputKind::Printer)
        return;
    requirePrinterQueue(in.options.printerName);
    std::optional<PrintableArea> area = cupsPrintableArea(in.options.printerName, in.options.pageSize);
    // A sheet's labels are on the paper: its figures are from the paper's corner whatever the printer's
    // margins. A grid in mm is measured as the window programs measure it.
    if (!in.options.originGiven)
        in.options.origin = in.plan.sheet ? BatchOptions::Origin::Paper : BatchOptions::Origin::Printable;
    if (area && in.options.origin == BatchOptions::Origin::Printable) {
        in.plan.job.offsetXMm += area->leftMm;
        in.plan.job.offsetYMm += area->topMm;
        in.queueShiftMm = QPointF(area->leftMm, area->topMm);
    }
    if (area && area->insidePaper())
        in.printable = area;
}

void limitToPrintable(const RunInput& in, LayoutInspection& inspection) {
    if (in.printable)
        inspection.setPrintableArea(in.printable->leftMm, in.printable->topMm, in.printable->rightMm,
                                    in.printable->bottomMm);
    if (!in.queueShiftMm.isNull())
        inspection.setSheetOffset(in.plan.job.offsetXMm - in.queueShiftMm.x(),
                                  in.plan.job.offsetYMm - in.queueShiftMm.y());
}

// The settings file as the program reads its own; the file may not ask for what the command line refuses.
std::optional<QByteArray> readSettings(const BatchOptions& options) {
    if (options.settingsPath.isEmpty())
        return std::nullopt;
    QFile file(options.settingsPath);
    const OpenResult opened = openForReading(file, options.settingsPath);
    if (opened.error == EISDIR)
        throw RunFailure{
            1, QStringLiteral("cannot read settings file %1: it is a folder").arg(options.settingsPath)};
    if (opened.error != 0)
        throw RunFailure{
            1, QStringLiteral("cannot read settings file %1: %2").arg(options.settingsPath, opened.reason())};
    QByteArray content = file.read(Module1::kMaxSettingsBytes);
    if (file.error() != QFileDevice::NoError)
        throw RunFailure{
            1,
            QStringLiteral("cannot read settings file %1: %2").arg(options.settingsPath, file.errorString())};
    if (options.symbology == SymbologyKind::Code39 && !options.overrides.lineThicknessMm)
        if (const auto refusal =
                Module1::lineThicknessRefusal(options.settingsPath, content, kMinLineThicknessMm))
            throw RunFailure{2, *refusal};
    return content;
}

// The checks: the sheet, settings (the program's defaults, or the file given), the plan and what it may
// not ask for.
RunInput readPlan(const BatchOptions& givenOptions) {
    RunInput in;
    in.options = givenOptions;
    const BatchOptions& options = in.options;
    if (const auto profile = applyPrinterProfile(in.options))
        say(QStringLiteral("printer profile of %1: %2").arg(options.printerName, profileOptions(*profile)));
    if (!options.sheetName.isEmpty()) {
        const LoadedCatalogue loaded = sheetCatalogue();
        const SheetEntry* entry = loaded.catalogue.find(options.sheetName);
        if (!entry)
            throw RunFailure{2, QStringLiteral("unknown sheet '%1' (--list-sheets lists the known ones)")
                                    .arg(options.sheetName)};
        in.options.sheet = entry->sheet;
    }
    if (options.sheet && !options.pageSizeGiven)
        in.options.pageSize = cataloguePageSize(*options.sheet);
    if (options.noSnap) // over a profile's snapping too
        in.options.snapDpi = 0;
    if (options.snapToPrinterDpi)
        in.options.snapDpi = queueResolution(options.printerName);
    // A printer fills whole dots: on a queue that says its resolution the module is made of them, unless
    // asked otherwise (--no-snap, --snap-dpi, a profile's).
    if (options.output == OutputKind::Printer && !options.noSnap && !options.given.snapDpi &&
        in.options.snapDpi == 0 && !options.calibration && options.writeSettingsPath.isEmpty()) {
        requirePrinterQueue(options.printerName);
        if (const int dpi = cupsQueueResolution(options.printerName); dpi >= 50 && dpi <= 4800) {
            in.options.snapDpi = dpi;
            in.snappedToQueue = true;
        }
    }
    const std::optional<QByteArray> settingsContent = readSettings(options);
    in.plan = makeBatchPlan(options, settingsContent);
    const Module1::SettingsRecord& s = in.plan.settings;
    const QString widthSource =
        options.overrides.lineThicknessMm ? QStringLiteral("--line-thickness")
        : in.plan.program.hasLineThickness && settingsContent
            ? QStringLiteral("settings file %1: LineThickness").arg(options.settingsPath)
            : QStringLiteral("the module");
    if (const auto refusal =
            moduleWidthRefusal(in.plan, widthSource, options.pageSize.size(QPageSize::Millimeter).width()))
        throw RunFailure{2, *refusal};
    if (const auto refusal = reductionRefusal(in.plan))
        throw RunFailure{2, *refusal};
    // A sheet on other paper prints its labels off their places: --check names it as a defect, any other
    // run refuses it.
    if (options.sheet && !options.check)
        if (const auto why = sheetPaperMismatch(*options.sheet, options.pageSize.size(QPageSize::Millimeter)))
            throw RunFailure{
                2, QStringLiteral("%1: give the sheet's paper with --page-size, or leave it out").arg(*why)};
    if (s.DataFile.isEmpty() && !options.calibration)
        throw RunFailure{
            2, QStringLiteral("no data file: give --data FILE (or a settings file with a data path)")};
    // A page is kept whole until it ends: a grid of more labels a page than the surface takes is refused
    // before anything is drawn (the surface itself stops a page that fills up otherwise).
    if (const int64_t cells = int64_t(s.LabelsPerRow) * s.TotalRows;
        s.LabelsPerRow >= 1 && s.TotalRows >= 1 && cells > kMaxLabelsPerPage)
        throw RunFailure{2, QStringLiteral("a page of %1 x %2 = %3 labels is over the limit of %4 labels a page: "
                                           "print them on more pages")
                                .arg(s.LabelsPerRow)
                                .arg(s.TotalRows)
                                .arg(cells)
                                .arg(kMaxLabelsPerPage)};
    if (s.LabelsPerRow >= 1 && s.TotalRows >= 1 && options.start >= int(s.LabelsPerRow) * s.TotalRows)
        throw RunFailure{2, QStringLiteral("--start %1: a page holds only %2 cells")
                                .arg(options.start)
                                .arg(int(s.LabelsPerRow) * s.TotalRows)};
    placeOnQueue(in);
    return in;
}

// The data file opened, and the column read from it.
void openData(RunInput& in) {
    const BatchOptions& options = in.options;
    const Module1::SettingsRecord& s = in.plan.settings;
    in.fromStdin = s.DataFile == QLatin1String("-");
    in.dataPath = in.fromStdin ? QStringLiteral("/dev/stdin") : s.DataFile;
    if (!in.fromStdin && QFileInfo(in.dataPath).isDir())
        throw RunFailure{1, QStringLiteral("data file %1 is a folder").arg(in.dataPath)};
    if (!s.DataFile.isEmpty())
        in.file = std::make_unique<DataFile>(in.dataPath, options.encoding, in.fromStdin);
    if (in.file && options.column.given())
        in.columns = std::make_unique<CsvColumnSource>(*in.file, options.column, s.DataFile);
    in.lines = in.columns ? static_cast<LineSource*>(in.columns.get()) : in.file.get();
    in.pageMm = options.pageSize.size(QPageSize::Millimeter);
}

void sayNote(const LineNote& note) {
    say(QStringLiteral("line %1: %2: %3: '%4'")
            .arg(note.lineNumber)
            .arg(note.warning ? QStringLiteral("warning") : QStringLiteral("skipped"), note.message,
                 lineForMessage(note.line)));
}

// Labels the printable area cuts because the sheet was moved to its corner: the paper's corner may be what
// the user meant (a label sheet's figures are from it).
void originHint(const RunInput& in, const std::vector<LayoutDefect>& defects) {
    if (!in.printable || in.options.origin != BatchOptions::Origin::Printable)
        return;
    for (const LayoutDefect& d : defects)
        if (d.kind == LayoutDefect::Kind::PastPrintable) {
            say(QStringLiteral(
                    "note: on printer %1 the sheet is measured from the printable area's corner, %2 "
                    "mm right and %3 mm down of the paper's; --origin paper measures from the "
                    "paper's corner")
                    .arg(in.options.printerName)
                    .arg(in.printable->leftMm, 0, 'f', 2)
                    .arg(in.printable->topMm, 0, 'f', 2));
            return;
        }
}

// What the run changes about the data and the sheet besides skipping: leftovers taken off, the module
// snapped to the queue, the sheet measured from the paper's corner.
QStringList runNotes(const RunInput& in, const BatchSummary& summary) {
    QStringList notes;
    // A guess can be wrong on an odd file: it is said, with how to overrule it.
    if (in.columns && in.columns->delimiterGuessed()) {
        const QChar d = in.columns->delimiter();
        notes << QStringLiteral("fields separated by %1, as the first records read (--delimiter sets it)")
                     .arg(d == u'\t' ? QStringLiteral("tabs") : QStringLiteral("'%1'").arg(d));
    }
    if (summary.textMarks > 0)
        notes << QStringLiteral("a leading ' (a spreadsheet's text mark) taken off %1")
                     .arg(counted(summary.textMarks, "line"));
    if (summary.groupSpaces > 0)
        notes << QStringLiteral("the spaces between the printed digit groups taken out of %1")
                     .arg(counted(summary.groupSpaces, "line"));
    if (in.snappedToQueue)
        notes << QStringLiteral(
                     "module snapped to printer %1's %2 dpi: %3 mm -> %4 mm (--no-snap keeps %3 mm)")
                     .arg(in.options.printerName)
                     .arg(in.plan.job.bars.snapDpi)
                     .arg(in.plan.nominalModuleWidthMm(), 0, 'f', 3)
                     .arg(in.plan.moduleWidthMm(), 0, 'f', 3);
    if (in.plan.sheet && !in.queueShiftMm.isNull())
        notes << QStringLiteral("the %1 sheet is measured from printer %2's printable area: every label's "
                                "marks move %3 mm right and %4 mm down of their labels (--origin paper "
                                "keeps them in place)")
                     .arg(in.plan.sheet->name, in.options.printerName)
                     .arg(in.queueShiftMm.x(), 0, 'f', 2)
                     .arg(in.queueShiftMm.y(), 0, 'f', 2);
    if (in.printable && in.plan.sheet && in.options.origin == BatchOptions::Origin::Paper)
        notes << QStringLiteral("the %1 sheet is measured from the paper's corner on printer %2 (its "
                                "printable area begins %3 mm right and %4 mm down of it)")
                     .arg(in.plan.sheet->name, in.options.printerName)
                     .arg(in.printable->leftMm, 0, 'f', 2)
                     .arg(in.printable->topMm, 0, 'f', 2);
    return notes;
}

// --check: the print job on the inspection's surface alone; --skipped lists the lines as a print run does.
int checkOnly(RunInput& in) {
    LayoutInspection inspection(in.plan, in.pageMm);
    limitToPrintable(in, inspection);
    BatchPlan inspected = in.plan;
    inspected.job = inspection.hooked(in.plan.job);
    // Every line the print would skip is named, whatever else is asked: each is a product without a label.
    const BatchSummary summary =
        runBatchJob(inspected, *in.lines, inspection.surface(), [&](const LineNote& note) {
            if (in.options.listSkipped || (!note.warning && !note.blank) || note.sound)
                sayNote(note);
        });
    const std::vector<LayoutDefect> defects = inspection.defects();
    for (const QString& part : runNotes(in, summary))
        say(QStringLiteral("check: %1").arg(part));
    for (const LayoutDefect& d : defects) {
        if (d.kind == LayoutDefect::Kind::SkippedLine)
            continue; // listed line by line above, counted below
        say(QStringLiteral("check: %1%2")
                .arg(d.message)
                .arg(d.count > 1 ? QStringLiteral(" (and %1 more)").arg(d.count - 1) : QString()));
    }
    originHint(in, defects);
    if (summary.lostLines > 0)
        say(QStringLiteral("check: %1 of %2 would be skipped and print no label")
                .arg(counted(summary.lostLines, "line"), counted(summary.linesRead, "line")));
    say(defects.empty() ? QStringLiteral("check: no defect found")
                        : QStringLiteral("check: %1 kind(s) of defect found").arg(defects.size()));
    return defects.empty() ? 0 : 1;
}

struct Calibrated {
    std::vector<double> rungs;
    CalibrationSymbol symbol;
    bool marks = false; // the marks --measure-calibration reads
};

// The calibration page.
Calibrated printCalibration(RunInput& in, DocumentPrinter& surface) {
    Calibrated page;
    page.symbol = calibrationSymbol(in.plan, in.lines);
    page.rungs = calibrationReductions(in.plan);
    page.marks = drawCalibrationPage(in.plan, page.symbol.text, in.pageMm, surface);
    return page;
}

void reportCalibration(const RunInput& in, const Calibrated& page, const RunOutput& output) {
    QStringList used = barAdjustmentSummary(in.plan);
    if (!page.marks)
        used.prepend(QStringLiteral("no marks for --measure-calibration (%1)")
                         .arg(calibration_marks::pageHasMarks(in.pageMm)
                                  ? QStringLiteral("the cross or the ladder covers their place wherever they "
                                                   "could move: a larger --page-size, or --top and --left "
                                                   "moving the grid, makes room")
                                  : QStringLiteral("the page is smaller than 100 x 100 mm: a larger "
                                                   "--page-size makes room")));
    const CalibrationSymbol& symbol = page.symbol;
    used.prepend(
        QStringLiteral("calibration page: %1 rungs, reductions %2 to %3 mm, symbol %4")
            .arg(page.rungs.size())
            .arg(page.rungs.front(), 0, 'f', 2)
            .arg(page.rungs.back(), 0, 'f', 2)
            .arg(symbol.lineNumber > 0
                     ? QStringLiteral("'%1' from line %2").arg(symbol.text).arg(symbol.lineNumber)
                 : in.lines
                     ? QStringLiteral("'%1' (the sample: no data line makes a valid symbol)").arg(symbol.text)
                     : QStringLiteral("'%1' (the sample)").arg(symbol.text)));
    say(QStringLiteral("%1 -> %2").arg(used.join(QStringLiteral(", ")), output.shown()));
}

struct Printed {
    BatchSummary summary;
    std::vector<LayoutDefect> defects;
};

// The labels: the job on the surface, with the same inspection as --check made while it draws (the
// sheet is printed as it is given, and what would fail at a scanner or on paper is said).
Printed printLabels(RunInput& in, DocumentPrinter& surface) {
    ProgressBar progress(in.fromStdin || !in.lines ? 0 : countLines(in.dataPath));
    int warningsShown = 0;
    LayoutInspection inspection(in.plan, in.pageMm, &surface);
    limitToPrintable(in, inspection);
    BatchPlan inspected = in.plan;
    inspected.job = inspection.hooked(in.plan.job);
    const BatchPlan& plan = in.plan;
    if (in.options.outline && plan.sheet) {
        // Each page's outlines go straight to the surface, before its first label: they are no label's marks.
        inspected.job.onLabel = [&, inner = inspected.job.onLabel,
                                 outlined = int64_t(0)](int64_t labelNumber, const LabelGrid& grid) mutable {
            const int64_t page = labelCell(plan.settings, plan.job.startCells + labelNumber).page;
            if (page != outlined) {
                drawLabelOutlines(*plan.sheet, QPointF(plan.job.offsetXMm, plan.job.offsetYMm), surface);
                outlined = page;
            }
            if (inner)
                inner(labelNumber, grid);
        };
    }
    auto onNote = [&](const LineNote& note) {
        // Every line is listed on request. Else warnings and lines that held a code but print no label
        // (a product without its label), the first few; blank lines are only counted.
        if (!in.options.listSkipped && ((!note.warning && note.blank) || ++warningsShown > kWarningsShown))
            return;
        progress.clear();
        sayNote(note);
    };
    auto onProgress = [&](const BatchSummary& s) {
        // The pages so far, as the run's end counts them; only where the line may be drawn.
        if ((s.linesRead & 255) != 0)
            return;
        BatchSummary shown = s;
        shown.pages = labelCell(plan.settings, plan.job.startCells + s.labels).page;
        progress.update(shown);
    };
    Printed printed;
    // A PDF's pages are composed in batches on several threads (one alone does the same work here); the
    // other outputs, and grids without whole pages, draw label after label.
    auto* document = dynamic_cast<PageSurface*>(&surface);
    if (in.options.output == OutputKind::Pdf && document && composesInPageBatches(plan)) {
        PageBatchOptions batches;
        batches.threads = in.options.threads;
        if (in.options.outline && plan.sheet)
            batches.onPageStart = [&](Printer& page) {
                drawLabelOutlines(*plan.sheet, QPointF(plan.job.offsetXMm, plan.job.offsetYMm), page);
            };
        // A data file's lines are read, and read as codes, on a thread of their own ahead of the job (not
        // standard input, which may wait for its writer; nor a spreadsheet's column, whose notes need the
        // record being read).
        std::unique_ptr<ReadAheadLines> ahead;
        const auto* reading = dynamic_cast<const ReadingSymbology*>(plan.reading.get());
        if (!in.fromStdin && reading && !dynamic_cast<CsvColumnSource*>(in.lines) && batches.threads != 1)
            try {
                ahead = std::make_unique<ReadAheadLines>(*in.lines, *reading);
            } catch (const std::system_error&) {
                // No thread to spare: this one reads.
            }
        printed.summary = runBatchJobInPageBatches(plan, ahead ? *ahead : *in.lines, *document, inspection,
                                                   batches, onNote, onProgress);
    } else {
        printed.summary = runBatchJob(inspected, *in.lines, inspection.surface(), onNote, onProgress);
    }
    progress.clear();
    printed.defects = inspection.defects();
    return printed;
}

// The report: the sheet's warnings, then the run's one line.
void report(const RunInput& in, const Printed& printed, const RunOutput& output) {
    const BatchSummary& summary = printed.summary;
    for (const LayoutDefect& d : printed.defects)
        if (const auto warning = sheetWarning(d))
            say(QStringLiteral("warning: %1").arg(*warning));
    for (const QString& note : runNotes(in, summary))
        if (!note.startsWith(QLatin1String("module snapped"))) // the summary line says it
            say(QStringLiteral("note: %1").arg(note));
    originHint(in, printed.defects);
    // The reduction is for a printer's ink spread; a PNG page shows the bars as drawn, without it.
    if (in.options.output == OutputKind::Png && in.plan.job.bars.reductionMm > 0)
        say(QStringLiteral("warning: the bars are drawn %1 mm narrower for a printer that widens them: on "
                           "screen these PNG pages show them thinner than paper will")
                .arg(in.plan.job.bars.reductionMm, 0, 'f', 3));

    const QString where = QStringLiteral(" -> %1").arg(output.shown());
    QString adjusted;
    for (const QString& part : barAdjustmentSummary(in.plan))
        adjusted += QStringLiteral(", ") + part;
    if (in.snappedToQueue)
        adjusted += QStringLiteral(" (the queue's resolution; --no-snap keeps %1 mm)")
                        .arg(in.plan.nominalModuleWidthMm(), 0, 'f', 3);
    const bool allListed = in.options.listSkipped || summary.warnings + summary.lostLines <= kWarningsShown;
    say(QStringLiteral("%1 read, %2 printed, %3 skipped, %4%5%6%7%8")
            .arg(counted(summary.linesRead, "line"), counted(summary.labels, "label"),
                 counted(summary.skipped, "line"), counted(summary.pages, "page"), adjusted)
            .arg(summary.warnings ? QStringLiteral(", %1").arg(counted(summary.warnings, "warning"))
                                  : QString())
            .arg(allListed ? QString() : QStringLiteral(" (--skipped lists them all)"))
            .arg(where));
}

// The run in its steps: check, open the data and the output, print the calibration page or the labels,
// report. The
// output is kept only when every step before the report has succeeded (and a label was printed).
int run(const BatchOptions& givenOptions, const QByteArray& outputBytes) {
    return failingAsRun([&] {
        // What prints nothing: reading a scanned calibration page, listing sheets.
        if (!givenOptions.measureCalibrationPath.isEmpty()) {
            const CalibrationMeasurement found = printCalibrationMeasurement(
                givenOptions.measureCalibrationPath, givenOptions.printerDpi, givenOptions.annotatePath);
            // What the scan shows, kept as the queue's printer profile when asked.
            if (const QString& queue = givenOptions.profileQueue; !queue.isEmpty()) {
                const PrinterProfile profile = proposedProfile(found);
                savePrinterProfile(queue, profile);
                say(QStringLiteral("printer profile of %1 saved in %2: %3")
                        .arg(queue, printerProfilePath(queue), profileOptions(profile)));
            }
            return 0;
        }
        if (givenOptions.listSheets)
            return listSheets(givenOptions.listSheetsText);
        RunInput in = readPlan(givenOptions);
        if (!in.options.writeSettingsPath.isEmpty())
            return writeWindowSettings(in.options, in.plan, in.printable);
        openData(in);
        if (in.options.check)
            return checkOnly(in);
        RunOutput output(in.options, in.plan, outputBytes);
        if (in.options.calibration) {
            const Calibrated page = printCalibration(in, output.surface());
            output.commit();
            reportCalibration(in, page, output);
            return 0;
        }
        const Printed printed = printLabels(in, output.surface());
        // A run that prints nothing has failed: a script must not go on to print or mail an absent file.
        if (printed.summary.labels == 0)
            throw RunFailure{1, nothingPrinted(printed.summary, in.options.listSkipped)};
        output.commit();
        report(in, printed, output);
        return 0;
    });
}

// The -o value's bytes as the shell passed them: decoded to text and back, a name that is not UTF-8 would
// change ("\xff.pdf" would become "\xef\xbf\xbd.pdf").
QByteArray outputArgument(int argc, char** argv, const QString& decoded) {
    QSet<QByteArray> valued;
    for (const QString& name : optionsTakingValues())
        valued.insert(name.toLatin1());
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        QByteArray raw;
        bool found = false;
        if (arg == "--")
            break;
        if (arg == "-o" || arg == "--output") {
            found = i + 1 < argc;
            if (found)
                raw = argv[i + 1];
        } else if (arg.startsWith("--output=")) {
            found = true;
            raw = arg.mid(9);
        } else if (arg.startsWith("-o") && !arg.startsWith("--")) {
            found = true;
            raw = arg.mid(2);
        } else if (valued.contains(arg)) {
            ++i;
        }
        if (found && QFile::decodeName(raw) == decoded)
            return raw;
    }
    return QFile::encodeName(decoded);
}

} // namespace

int runLabelsheet(int argc, char** argv) {
    // A batch tool needs no display; an explicit platform choice still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before anything writes (fontconfig's cache too): a file-size limit fails a write, it does not kill.
    installOutputSignalHandlers();
    installProgramMessageHandler(QStringLiteral("labelsheet"));
    QGuiApplication app(argc, argv);
    installFontSubstitutions();

    const ParsedCommandLine parsed = parseBatchCommandLine(app.arguments());
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return 0;
    case ParsedCommandLine::Action::UsageError: {
        QStringList lines = parsed.text.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = escapeControls(line);
        const QByteArray text = lines.join(QLatin1Char('\n')).toLocal8Bit() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return 2;
    }
    case ParsedCommandLine::Action::SaveProfile:
    case ParsedCommandLine::Action::ShowProfile:
        return runProfileCommand(parsed.action, parsed.options);
    case ParsedCommandLine::Action::Run:
        break;
    }
    try {
        return run(parsed.options, outputArgument(argc, argv, parsed.options.outputPath));
    } catch (const RunFailure& f) {
        say(f.message);
        return f.status;
    } catch (const std::exception& e) {
        say(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
