// labelsheet's run: command line, settings, data, output, the shared print job and the exit status.
#include "apps/labelsheet/batch_run.h"

#include "apps/labelsheet/batch_job.h"
#include "apps/labelsheet/batch_options.h"
#include "apps/labelsheet/calibration.h"
#include "apps/labelsheet/calibration_marks.h"
#include "apps/labelsheet/calibration_scan.h"
#include "apps/labelsheet/csv_column.h"
#include "apps/labelsheet/layout_check.h"
#include "apps/labelsheet/output_files.h"
#include "apps/labelsheet/profile_commands.h"
#include "apps/labelsheet/sheet_catalogue.h"
#include "apps/labelsheet/sheet_fit.h"
#include "frame/core/errors.h"
#include "frame/core/regular_file.h"
#include "frame/core/terminal_text.h"
#include "frame/job/data_file.h"
#include "frame/printing/cups_queue.h"
#include "frame/printing/fonts.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "frame/printing/qt_printer.h"
#include "frame/settings/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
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

// A failure that ends the run with a message and an exit status (1 print error, 2 usage error).
struct Failure {
    int status;
    QString message;
};

Failure fromRuntimeError(const RuntimeError& e) {
    return {1, QStringLiteral("%1 (error %2)").arg(e.description()).arg(e.number())};
}

// PNG pages are numbered from 1 up to this many.
constexpr int kMaxPngPages = 4096;

// "sheet.png" -> "sheet-3.png" for page 3; bytes as given.
QByteArray pngPageName(const QByteArray& requested, int page) {
    const qsizetype dot = requested.lastIndexOf('.');
    return requested.left(dot) + '-' + QByteArray::number(page) + requested.mid(dot);
}

// A bar on standard error, only for a terminal and only once the job has run for a while.
class ProgressBar {
public:
    explicit ProgressBar(int64_t totalLines) : total_(totalLines), enabled_(::isatty(STDERR_FILENO) == 1) {
        timer_.start();
    }
    ~ProgressBar() { clear(); }
    void update(const BatchSummary& s) {
        if (!enabled_ || (s.linesRead & 255) != 0 || timer_.elapsed() < 700)
            return;
        if (shown_ && timer_.elapsed() - lastDraw_ < 100)
            return;
        lastDraw_ = timer_.elapsed();
        shown_ = true;
        constexpr int kWidth = 30;
        if (total_ > 0) {
            const double part = std::min(1.0, double(s.linesRead) / double(total_));
            const int filled = int(part * kWidth);
            std::fprintf(stderr, "\r[%s%s] %3d%%  %lld labels", QByteArray(filled, '#').constData(),
                         QByteArray(kWidth - filled, ' ').constData(), int(part * 100), (long long)s.labels);
        } else {
            std::fprintf(stderr, "\r%lld lines, %lld labels", (long long)s.linesRead, (long long)s.labels);
        }
        std::fflush(stderr);
    }
    void clear() {
        if (shown_)
            std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    int64_t total_;
    bool enabled_;
    bool shown_ = false;
    QElapsedTimer timer_;
    qint64 lastDraw_ = 0;
};

// Line ends in a regular file, for the progress bar's total; 0 when unknown or not worth it.
int64_t countLines(const QString& path) {
    if (::isatty(STDERR_FILENO) != 1)
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return 0;
    int64_t lf = 0, cr = 0;
    QByteArray chunk;
    while (!(chunk = file.read(1 << 20)).isEmpty()) {
        lf += chunk.count('\n');
        cr += chunk.count('\r');
    }
    return std::max(lf, cr) + 1;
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

// Why a run printed no label, in one line.
QString nothingPrinted(const BatchSummary& summary, bool listed) {
    const QString why = summary.linesRead == 0 ? QStringLiteral("the data has no lines")
                        : summary.linesRead == 1
                            ? QStringLiteral("its only line was skipped")
                            : QStringLiteral("all %1 lines skipped").arg(summary.linesRead);
    return QStringLiteral("no label printed: %1%2")
        .arg(why, summary.linesRead == 0 || listed ? QString() : QStringLiteral(" (--skipped lists why)"));
}

// The queue, which must exist: libcups would otherwise print on another queue or none.
void requireQueue(const QString& name) {
    const QStringList names = cupsQueueNames();
    if (!names.contains(name))
        throw Failure{1,
                      names.isEmpty()
                          ? QStringLiteral("no printer named '%1': no printer queue is available").arg(name)
                          : QStringLiteral("no printer named '%1' (available: %2)")
                                .arg(name, names.join(QStringLiteral(", ")))};
}

// The queue's own resolution, for --snap-dpi printer.
int queueResolution(const QString& name) {
    requireQueue(name);
    const int dpi = cupsQueueResolution(name);
    if (dpi < 50 || dpi > 4800)
        throw Failure{1, QStringLiteral("printer %1 reports %2 dpi: give --snap-dpi N").arg(name).arg(dpi)};
    return dpi;
}

// On a queue whose printer cannot mark the whole paper: where it can, and, with the printable area as the
// origin (as the window programs print), the job moved to that corner so the queue gets what Qt's printing
// used to send. The job's marks are then in the paper's coordinates, as the inspection needs them.
std::optional<PrintableArea> placeOnQueue(const BatchOptions& options, BatchPlan& plan) {
    if (options.output != OutputKind::Printer)
        return std::nullopt;
    requireQueue(options.printerName);
    std::optional<PrintableArea> area = cupsPrintableArea(options.printerName, options.pageSize);
    if (area && options.origin == BatchOptions::Origin::Printable) {
        plan.job.offsetXMm += area->leftMm;
        plan.job.offsetYMm += area->topMm;
    }
    if (area && !area->insidePaper())
        area.reset();
    return area;
}

// The catalogue, its unreadable lines said once as warnings.
SheetCatalogue sheetCatalogue() {
    LoadedCatalogue loaded = loadSheetCatalogue();
    for (const QString& problem : loaded.problems)
        say(QStringLiteral("warning: %1").arg(problem));
    return loaded.catalogue;
}

int listSheets(const QString& text) {
    const SheetCatalogue catalogue = sheetCatalogue();
    const std::vector<const SheetEntry*> found = catalogue.matching(text);
    if (found.empty()) {
        say(text.isEmpty() ? QStringLiteral("no sheet catalogue found (looked in %1)")
                                 .arg(sheetCataloguePaths().join(QStringLiteral(", ")))
                           : QStringLiteral("no sheet holds '%1'").arg(text));
        return 1;
    }
    QByteArray out;
    for (const SheetEntry* e : found)
        out += formatSheetEntry(*e).toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Light grey, &HBBGGRR; 0.2 mm lines inside each label's edge.
constexpr int32_t kOutlineColour = 0xC8C8C8;
constexpr double kOutlineMm = 0.2;

void drawOutlines(const LabelSheet& sheet, QPointF offset, Printer& printer) {
    for (int row = 1; row <= sheet.rows; ++row)
        for (int column = 1; column <= sheet.columns; ++column) {
            const QRectF r = labelRect(sheet, row, column).translated(offset);
            auto box = [&](double x1, double y1, double x2, double y2) {
                printer.Line(float(x1), float(y1), float(x2), float(y2), kOutlineColour);
            };
            box(r.left(), r.top(), r.right(), r.top() + kOutlineMm);
            box(r.left(), r.bottom() - kOutlineMm, r.right(), r.bottom());
            box(r.left(), r.top(), r.left() + kOutlineMm, r.bottom());
            box(r.right() - kOutlineMm, r.top(), r.right(), r.bottom());
        }
}

int writeWindowSettings(const BatchOptions& options, const BatchPlan& plan) {
    const QString program =
        plan.kind == SymbologyKind::Code39 ? QStringLiteral("lintra") : QStringLiteral("quarnel");
    if (plan.settings.DataFile == QLatin1String("-"))
        throw Failure{
            2, QStringLiteral("--write-settings: %1 reads its data from a file: give --data FILE, not -")
                   .arg(program)};
    QSaveFile file(options.writeSettingsPath);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure{
            1, QStringLiteral("cannot write %1: %2").arg(options.writeSettingsPath, file.errorString())};
    file.write(settingsForWindows(plan));
    if (!file.commit())
        throw Failure{
            1, QStringLiteral("cannot write %1: %2").arg(options.writeSettingsPath, file.errorString())};
    if (plan.sheet)
        if (const auto why = symbolFitProblem(*plan.sheet, plan.symbol))
            say(QStringLiteral("warning: on the %1 sheet's labels %2").arg(plan.sheet->name, *why));
    // lintra's parameters dialog keeps a module of at least 0.325 mm.
    if (plan.kind == SymbologyKind::Code39 && plan.settings.LineThickness < Module1::kLineThicknessFloor)
        say(QStringLiteral(
                "note: module %1 mm: lintra's parameters dialog raises it to %2 mm at its next OK, "
                "and the sheet no longer fits its labels; print from lintra without opening it")
                .arg(QString::fromLatin1(Module1::formatFloat(plan.settings.LineThickness)),
                     QString::fromLatin1(Module1::formatFloat(Module1::kLineThicknessFloor))));
    const QString paper = options.pageSize.name();
    say(QStringLiteral("%1 settings written to %2; print on %3 paper%4")
            .arg(program, options.writeSettingsPath, paper,
                 plan.sheet ? QStringLiteral(" (the %1 sheet)").arg(plan.sheet->name) : QString()));
    return 0;
}

int run(const BatchOptions& givenOptions, const QByteArray& outputBytes) {
    BatchOptions options = givenOptions;
    if (!options.measureCalibrationPath.isEmpty()) {
        try {
            const CalibrationMeasurement found =
                printCalibrationMeasurement(options.measureCalibrationPath, options.printerDpi);
            if (!options.profileQueue.isEmpty()) {
                const PrinterProfile profile = proposedProfile(found);
                savePrinterProfile(options.profileQueue, profile);
                say(QStringLiteral("printer profile of %1 saved in %2: %3")
                        .arg(options.profileQueue, printerProfilePath(options.profileQueue),
                             profileOptions(profile)));
            }
        } catch (const CalibrationScanError& e) {
            throw Failure{1, e.message};
        } catch (const PrinterProfileError& e) {
            throw Failure{1, e.message};
        }
        return 0;
    }
    if (options.listSheets)
        return listSheets(options.listSheetsText);
    if (!options.sheetName.isEmpty()) {
        const SheetCatalogue catalogue = sheetCatalogue();
        const SheetEntry* entry = catalogue.find(options.sheetName);
        if (!entry)
            throw Failure{2, QStringLiteral("unknown sheet '%1' (--list-sheets lists the known ones)")
                                 .arg(options.sheetName)};
        options.sheet = entry->sheet;
    }
    if (options.sheet && !options.pageSizeGiven)
        options.pageSize = cataloguePageSize(*options.sheet);
    try {
        if (const auto profile = applyPrinterProfile(options))
            say(QStringLiteral("printer profile of %1: %2")
                    .arg(options.printerName, profileOptions(*profile)));
    } catch (const PrinterProfileError& e) {
        throw Failure{1, e.message};
    }
    if (options.snapToPrinterDpi)
        options.snapDpi = queueResolution(options.printerName);
    // Settings: the program's defaults, or the file given, read as the program reads its own.
    std::optional<QByteArray> settingsContent;
    if (!options.settingsPath.isEmpty()) {
        QFile file(options.settingsPath);
        const OpenResult opened = openForReading(file, options.settingsPath);
        if (opened.error == EISDIR)
            throw Failure{
                1, QStringLiteral("cannot read settings file %1: it is a folder").arg(options.settingsPath)};
        if (opened.error != 0)
            throw Failure{1, QStringLiteral("cannot read settings file %1: %2")
                                 .arg(options.settingsPath, opened.reason())};
        settingsContent = file.read(Module1::kMaxSettingsBytes);
        if (file.error() != QFileDevice::NoError)
            throw Failure{1, QStringLiteral("cannot read settings file %1: %2")
                                 .arg(options.settingsPath, file.errorString())};
        // The file may not ask for what the command line refuses.
        if (options.symbology == SymbologyKind::Code39 && !options.overrides.lineThicknessMm)
            if (const auto refusal = settingsLineThicknessRefusal(options.settingsPath, *settingsContent))
                throw Failure{2, *refusal};
    }
    BatchPlan plan = makeBatchPlan(options, settingsContent);
    const Module1::SettingsRecord& s = plan.settings;
    const QString widthSource =
        options.overrides.lineThicknessMm ? QStringLiteral("--line-thickness")
        : plan.kind == SymbologyKind::Code39 && settingsContent
            ? QStringLiteral("settings file %1: LineThickness").arg(options.settingsPath)
            : QStringLiteral("the module");
    if (const auto refusal =
            moduleWidthRefusal(plan, widthSource, options.pageSize.size(QPageSize::Millimeter).width()))
        throw Failure{2, *refusal};
    if (const auto refusal = reductionRefusal(plan))
        throw Failure{2, *refusal};
    if (s.DataFile.isEmpty() && !options.calibration)
        throw Failure{2,
                      QStringLiteral("no data file: give --data FILE (or a settings file with a data path)")};
    if (s.LabelsPerRow >= 1 && s.TotalRows >= 1 && options.start >= int(s.LabelsPerRow) * s.TotalRows)
        throw Failure{2, QStringLiteral("--start %1: a page holds only %2 cells")
                             .arg(options.start)
                             .arg(int(s.LabelsPerRow) * s.TotalRows)};

    if (!options.writeSettingsPath.isEmpty())
        return writeWindowSettings(options, plan);

    const bool fromStdin = s.DataFile == QLatin1String("-");
    const QString dataPath = fromStdin ? QStringLiteral("/dev/stdin") : s.DataFile;
    if (!fromStdin && QFileInfo(dataPath).isDir())
        throw Failure{1, QStringLiteral("data file %1 is a folder").arg(dataPath)};
    std::unique_ptr<DataFile> file;
    std::unique_ptr<CsvColumnSource> columns;
    try {
        if (!s.DataFile.isEmpty())
            file = std::make_unique<DataFile>(dataPath, options.encoding, fromStdin);
        if (file && options.column.given())
            columns = std::make_unique<CsvColumnSource>(*file, options.column, s.DataFile);
    } catch (const RuntimeError& e) {
        throw fromRuntimeError(e);
    } catch (const CsvColumnSource::Error& e) {
        throw Failure{1, e.message};
    }
    LineSource* lines = columns ? static_cast<LineSource*>(columns.get()) : file.get();

    const std::optional<PrintableArea> printable = placeOnQueue(options, plan);
    // Labels the printable area cuts because the sheet was moved to its corner: the paper's corner may be
    // what the user meant (a label sheet's figures are from it).
    auto originHint = [&](const std::vector<LayoutDefect>& defects) {
        if (!printable || options.origin != BatchOptions::Origin::Printable)
            return;
        for (const LayoutDefect& d : defects)
            if (d.kind == LayoutDefect::Kind::PastPrintable) {
                say(QStringLiteral(
                        "note: on printer %1 the sheet is measured from the printable area's corner, "
                        "%2 mm right and %3 mm down of the paper's; --origin paper measures from the "
                        "paper's corner")
                        .arg(options.printerName)
                        .arg(printable->leftMm, 0, 'f', 2)
                        .arg(printable->topMm, 0, 'f', 2));
                return;
            }
    };
    auto limitToPrintable = [&](LayoutInspection& inspection) {
        if (printable)
            inspection.setPrintableArea(printable->leftMm, printable->topMm, printable->rightMm,
                                        printable->bottomMm);
    };
    const QSizeF pageMm = options.pageSize.size(QPageSize::Millimeter);
    auto sayNote = [](const LineNote& note) {
        say(QStringLiteral("line %1: %2: %3: '%4'")
                .arg(note.lineNumber)
                .arg(note.warning ? QStringLiteral("warning") : QStringLiteral("skipped"), note.message,
                     lineForMessage(note.line)));
    };
    if (options.check) {
        // The print job on the inspection's surface alone; --skipped lists the lines as a print run does.
        LayoutInspection inspection(plan, pageMm);
        limitToPrintable(inspection);
        BatchPlan inspected = plan;
        inspected.job = inspection.hooked(plan.job);
        try {
            runBatchJob(inspected, *lines, inspection.surface(), [&](const LineNote& note) {
                if (options.listSkipped)
                    sayNote(note);
            });
        } catch (const RuntimeError& e) {
            throw fromRuntimeError(e);
        }
        const std::vector<LayoutDefect> defects = inspection.defects();
        for (const LayoutDefect& d : defects)
            say(QStringLiteral("check: %1%2")
                    .arg(d.message)
                    .arg(d.count > 1 ? QStringLiteral(" (and %1 more)").arg(d.count - 1) : QString()));
        originHint(defects);
        say(defects.empty() ? QStringLiteral("check: no defect found")
                            : QStringLiteral("check: %1 kind(s) of defect found").arg(defects.size()));
        return defects.empty() ? 0 : 1;
    }

    // The output, checked before anything is drawn so a bad name leaves nothing behind. Files stay nameless
    // until the whole run has succeeded.
    std::unique_ptr<OutputFiles> files;
    std::unique_ptr<QTemporaryFile> queueJob; // the queue's document, whole before it is sent
    std::unique_ptr<DocumentPrinter> surface;
    QString target;
    QByteArray outputName;
    int pngPages = 0;
    if (options.output == OutputKind::Printer) {
        queueJob = std::make_unique<QTemporaryFile>();
        if (!queueJob->open())
            throw Failure{1, QStringLiteral("cannot make the print job's file in %1: %2")
                                 .arg(QDir::tempPath(), queueJob->errorString())};
        surface =
            std::make_unique<PdfPrinter>(*queueJob, options.pageSize, options.threads, plan.job.bars.snapDpi);
        target = QStringLiteral("printer %1").arg(options.printerName);
    } else {
        const QFileInfo out(options.outputPath);
        const qsizetype slash = outputBytes.lastIndexOf('/');
        const QByteArray folder = outputBytes.left(slash + 1);
        outputName = outputBytes.mid(slash + 1);
        struct stat st {};
        if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw Failure{1, QStringLiteral("output folder %1 does not exist")
                                 .arg(QDir::toNativeSeparators(out.absolutePath()))};
        if (outputName.isEmpty() || (::stat(outputBytes.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
            throw Failure{1, QStringLiteral("output %1 is a folder").arg(options.outputPath)};
        try {
            files = std::make_unique<OutputFiles>(folder);
            if (options.output == OutputKind::Pdf) {
                target = files->shown(outputName);
                surface = std::make_unique<PdfPrinter>(files->create(outputName), options.pageSize,
                                                       options.threads, plan.job.bars.snapDpi);
            } else {
                auto keep = [&files, &pngPages, outputName](int page, const QByteArray& png) {
                    if (page > kMaxPngPages)
                        throw RuntimeError::printer(
                            QStringLiteral("more than %1 PNG pages: print to PDF instead").arg(kMaxPngPages));
                    files->write(pngPageName(outputName, page), png);
                    pngPages = page;
                };
                surface = QtPrinter::pngSink(
                    keep, [&files] { files->discard(); }, options.pageSize, options.dpi);
            }
        } catch (const OutputFiles::Error& e) {
            throw Failure{1, e.message};
        }
    }

    // The completed document to the queue: the same PDF a file would get.
    auto submitToQueue = [&] {
        if (!queueJob || !surface->documentBegun())
            return;
        if (!queueJob->flush())
            throw RuntimeError::printer(
                QStringLiteral("cannot write the print job: %1").arg(queueJob->errorString()));
        QueueJob job;
        job.title = QStringLiteral("labelsheet %1").arg(QFileInfo(s.DataFile).fileName());
        job.pageSize = options.pageSize;
        submitPdfToQueue(options.printerName, job, *queueJob);
    };

    if (options.calibration) {
        std::vector<double> rungs;
        CalibrationSymbol symbol;
        bool marks = false;
        try {
            symbol = calibrationSymbol(plan, lines);
            rungs = calibrationReductions(plan);
            marks = drawCalibrationPage(plan, symbol.text, pageMm, *surface);
            surface->finish();
            submitToQueue();
        } catch (const RuntimeError& e) {
            surface->abort();
            if (files)
                files->discard();
            throw fromRuntimeError(e);
        } catch (const OutputFiles::Error& e) {
            surface->abort();
            files->discard();
            throw Failure{1, e.message};
        }
        if (files) {
            try {
                files->commit();
            } catch (const OutputFiles::Error& e) {
                throw Failure{1, e.message};
            }
        }
        QStringList used = barAdjustmentSummary(plan);
        if (!marks)
            used.prepend(QStringLiteral("no marks for --measure-calibration (%1)")
                             .arg(calibration_marks::pageHasMarks(pageMm)
                                      ? QStringLiteral("the cross or the ladder covers their place")
                                      : QStringLiteral("the page is smaller than 100 x 100 mm")));
        used.prepend(
            QStringLiteral("calibration page: %1 rungs, reductions %2 to %3 mm, symbol %4")
                .arg(rungs.size())
                .arg(rungs.front(), 0, 'f', 2)
                .arg(rungs.back(), 0, 'f', 2)
                .arg(symbol.lineNumber > 0
                         ? QStringLiteral("'%1' from line %2").arg(symbol.text).arg(symbol.lineNumber)
                     : lines ? QStringLiteral("'%1' (the sample: no data line makes a valid symbol)")
                                   .arg(symbol.text)
                             : QStringLiteral("'%1' (the sample)").arg(symbol.text)));
        const QString shown =
            options.output == OutputKind::Png ? files->shown(pngPageName(outputName, 1)) : target;
        say(QStringLiteral("%1 -> %2").arg(used.join(QStringLiteral(", ")), shown));
        return 0;
    }

    ProgressBar progress(fromStdin || !lines ? 0 : countLines(dataPath));
    BatchSummary summary;
    constexpr int kWarningsShown = 10;
    int warningsShown = 0;
    // The same inspection as --check, made while the job draws: the sheet is printed as it is given, and
    // what would fail at a scanner or on paper is said.
    LayoutInspection inspection(plan, pageMm, surface.get());
    limitToPrintable(inspection);
    BatchPlan inspected = plan;
    inspected.job = inspection.hooked(plan.job);
    if (options.outline && plan.sheet) {
        // Each page's outlines go straight to the surface, before its first label: they are no label's marks.
        inspected.job.onLabel = [&, inner = inspected.job.onLabel,
                                 outlined = int64_t(0)](int64_t labelNumber, const LabelGrid& grid) mutable {
            const int64_t page = labelCell(plan.settings, plan.job.startCells + labelNumber).page;
            if (page != outlined) {
                drawOutlines(*plan.sheet, QPointF(plan.job.offsetXMm, plan.job.offsetYMm), *surface);
                outlined = page;
            }
            if (inner)
                inner(labelNumber, grid);
        };
    }
    try {
        summary = runBatchJob(
            inspected, *lines, inspection.surface(),
            [&](const LineNote& note) {
                // Skipped lines are listed on request; warnings always, the first few unless asked for all.
                if (!options.listSkipped && (!note.warning || ++warningsShown > kWarningsShown))
                    return;
                progress.clear();
                sayNote(note);
            },
            [&](const BatchSummary& s) { progress.update(s); });
        progress.clear();
        surface->finish();
        submitToQueue();
    } catch (const RuntimeError& e) {
        progress.clear();
        surface->abort();
        if (files)
            files->discard();
        throw fromRuntimeError(e);
    } catch (const OutputFiles::Error& e) {
        progress.clear();
        surface->abort();
        files->discard();
        throw Failure{1, e.message};
    } catch (const Failure&) {
        progress.clear();
        surface->abort();
        if (files)
            files->discard();
        throw;
    }
    // A run that prints nothing has failed: a script must not go on to print or mail an absent file.
    if (summary.labels == 0) {
        if (files)
            files->discard();
        throw Failure{1, nothingPrinted(summary, options.listSkipped)};
    }
    // Every file of the run whole on the disk, then all named at once; an earlier run's surplus pages go.
    if (files) {
        // A surface that drew nothing made no document: no file either.
        if (!surface->documentBegun())
            files->discard();
        try {
            files->commit();
        } catch (const OutputFiles::Error& e) {
            throw Failure{1, e.message};
        }
        if (pngPages > 0)
            files->removeSurplus(
                pngPages, [&](int k) { return pngPageName(outputName, k); }, kMaxPngPages);
    }

    if (summary.labels > 0) {
        const std::vector<LayoutDefect> defects = inspection.defects();
        for (const LayoutDefect& d : defects)
            if (const auto warning = sheetWarning(d))
                say(QStringLiteral("warning: %1").arg(*warning));
        originHint(defects);
    }
    // The reduction is for a printer's ink spread; a PNG page shows the bars as drawn, without it.
    if (summary.labels > 0 && options.output == OutputKind::Png && plan.job.bars.reductionMm > 0)
        say(QStringLiteral("warning: the bars are drawn %1 mm narrower for a printer that widens them: on "
                           "screen these PNG pages show them thinner than paper will")
                .arg(plan.job.bars.reductionMm, 0, 'f', 3));

    QString where;
    if (options.output == OutputKind::Printer || options.output == OutputKind::Pdf)
        where = QStringLiteral(" -> %1").arg(target);
    else
        where = pngPages == 1 ? QStringLiteral(" -> %1").arg(files->shown(pngPageName(outputName, 1)))
                              : QStringLiteral(" -> %1 ... %2")
                                    .arg(files->shown(pngPageName(outputName, 1)),
                                         files->shown(pngPageName(outputName, pngPages)));
    QString adjusted;
    for (const QString& part : barAdjustmentSummary(plan))
        adjusted += QStringLiteral(", ") + part;
    say(QStringLiteral("%1 read, %2 printed, %3 skipped, %4%5%6%7")
            .arg(counted(summary.linesRead, "line"), counted(summary.labels, "label"),
                 counted(summary.skipped, "line"), counted(summary.pages, "page"), adjusted)
            .arg(summary.warnings ? QStringLiteral(", %1%2")
                                        .arg(counted(summary.warnings, "warning"))
                                        .arg(options.listSkipped || summary.warnings <= kWarningsShown
                                                 ? QString()
                                                 : QStringLiteral(" (--skipped lists them all)"))
                                  : QString())
            .arg(where));
    return 0;
}

// The -o value's bytes as the shell passed them: decoded to text and back, a name that is not UTF-8 would
// change ("\xff.pdf" would become "\xef\xbf\xbd.pdf").
QByteArray outputArgument(int argc, char** argv, const QString& decoded) {
    static const QSet<QByteArray> valued{"--symbology",
                                         "--origin",
                                         "--save-profile",
                                         "--show-profile",
                                         "--data",
                                         "--settings",
                                         "--labels-per-row",
                                         "--rows",
                                         "--top",
                                         "--left",
                                         "--hgap",
                                         "--vpitch",
                                         "--line-thickness",
                                         "--printer",
                                         "--dpi",
                                         "--page-size",
                                         "--start",
                                         "--copies",
                                         "--offset-x",
                                         "--offset-y",
                                         "--bar-width-reduction",
                                         "--snap-dpi",
                                         "--printer-dpi",
                                         "--column",
                                         "--delimiter",
                                         "--sheet",
                                         "--label",
                                         "--pitch",
                                         "--grid",
                                         "--first-label",
                                         "--write-settings",
                                         "--measure-calibration",
                                         "--encoding",
                                         "--threads"};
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
    } catch (const Failure& f) {
        say(f.message);
        return f.status;
    } catch (const std::exception& e) {
        say(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
