// labelsheet's run: command line, settings, data, output, the shared print job and the exit status.
#include "apps/labelsheet/batch_run.h"

#include "apps/labelsheet/batch_job.h"
#include "apps/labelsheet/batch_options.h"
#include "apps/labelsheet/layout_check.h"
#include "frame/data_file.h"
#include "frame/errors.h"
#include "frame/fonts.h"
#include "frame/pdf/pdf_printer.h"
#include "frame/qt_printer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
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

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform's note about XDG_RUNTIME_DIR means nothing to a batch user; everything else passes.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    defaultHandler(type, context, message);
}

void say(const QString& text) {
    std::fprintf(stderr, "labelsheet: %s\n", text.toLocal8Bit().constData());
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

// Temporary output files, removed on every way out but the successful rename; also on SIGINT and SIGTERM,
// so an interrupted run leaves nothing beside the requested name.
constexpr int kMaxTemporaries = 4096;
char temporaryPaths[kMaxTemporaries][4096];
volatile std::sig_atomic_t temporaryCount = 0;

void removeTemporariesOnSignal(int signal) {
    for (int i = 0; i < temporaryCount; ++i)
        ::unlink(temporaryPaths[i]);
    ::_exit(128 + signal);
}

class OutputFiles {
public:
    ~OutputFiles() { discard(); }

    // A new temporary file in the folder of `finalPath`, renamed to it by commit().
    QString reserve(const QString& finalPath) {
        const QFileInfo info(finalPath);
        QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                            QStringLiteral(".XXXXXX.part"));
        file.setAutoRemove(false);
        if (!file.open())
            throw Failure{1, QStringLiteral("cannot write in %1: %2")
                                 .arg(QDir::toNativeSeparators(info.absolutePath()), file.errorString())};
        const QString temporary = file.fileName();
        file.close();
        const QByteArray native = QFile::encodeName(temporary);
        if (temporaryCount >= kMaxTemporaries || native.size() >= qsizetype(sizeof temporaryPaths[0])) {
            QFile::remove(temporary);
            throw Failure{1, QStringLiteral("too many output pages")};
        }
        std::memcpy(temporaryPaths[temporaryCount], native.constData(), size_t(native.size()) + 1);
        temporaryCount = temporaryCount + 1;
        files_.push_back({temporary, finalPath});
        return temporary;
    }

    // Every temporary that holds a page becomes its final name; a rename over an existing file replaces it.
    void commit() {
        // Temporary files are private; the output gets the mode a newly created file would have.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        for (const auto& [temporary, finalPath] : files_) {
            if (QFileInfo(temporary).size() == 0) {
                QFile::remove(temporary);
                continue;
            }
            ::chmod(QFile::encodeName(temporary).constData(), 0666 & ~mask);
            if (std::rename(QFile::encodeName(temporary).constData(),
                            QFile::encodeName(finalPath).constData()) != 0)
                throw Failure{1,
                              QStringLiteral("cannot rename %1 to %2: %3")
                                  .arg(temporary, finalPath, QString::fromLocal8Bit(std::strerror(errno)))};
        }
        files_.clear();
        temporaryCount = 0;
    }

    void discard() {
        for (const auto& file : files_)
            QFile::remove(file.first);
        files_.clear();
        temporaryCount = 0;
    }

    QStringList finalNames() const {
        QStringList names;
        for (const auto& file : files_)
            names << file.second;
        return names;
    }

private:
    std::vector<std::pair<QString, QString>> files_;
};

// "sheet.png" -> "sheet-3.png" for page 3.
QString pngPageName(const QString& requested, int page) {
    const QFileInfo info(requested);
    const QString name = QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(page).arg(info.suffix());
    const qsizetype slash = requested.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : requested.left(slash + 1) + name;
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
    if (line.size() > 60)
        line = line.left(57) + QStringLiteral("...");
    return line.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

int run(const BatchOptions& options) {
    // Settings: the program's defaults, or the file given, read as the program reads its own.
    std::optional<QByteArray> settingsContent;
    if (!options.settingsPath.isEmpty()) {
        QFile file(options.settingsPath);
        if (QFileInfo(options.settingsPath).isDir())
            throw Failure{
                1, QStringLiteral("cannot read settings file %1: it is a folder").arg(options.settingsPath)};
        if (!file.open(QIODevice::ReadOnly))
            throw Failure{1, QStringLiteral("cannot read settings file %1: %2")
                                 .arg(options.settingsPath, file.errorString())};
        settingsContent = file.read(64 * 1024);
        if (file.error() != QFileDevice::NoError)
            throw Failure{1, QStringLiteral("cannot read settings file %1: %2")
                                 .arg(options.settingsPath, file.errorString())};
    }
    const BatchPlan plan = makeBatchPlan(options, settingsContent);
    const Module1::SettingsRecord& s = plan.settings;
    if (s.DataFile.isEmpty())
        throw Failure{2,
                      QStringLiteral("no data file: give --data FILE (or a settings file with a data path)")};
    if (s.LabelsPerRow >= 1 && s.TotalRows >= 1 && options.start >= int(s.LabelsPerRow) * s.TotalRows)
        throw Failure{2, QStringLiteral("--start %1: a page holds only %2 cells")
                             .arg(options.start)
                             .arg(int(s.LabelsPerRow) * s.TotalRows)};

    const bool fromStdin = s.DataFile == QLatin1String("-");
    const QString dataPath = fromStdin ? QStringLiteral("/dev/stdin") : s.DataFile;
    if (!fromStdin && QFileInfo(dataPath).isDir())
        throw Failure{1, QStringLiteral("data file %1 is a folder").arg(dataPath)};
    std::unique_ptr<DataFile> lines;
    try {
        lines = std::make_unique<DataFile>(dataPath);
    } catch (const RuntimeError& e) {
        throw fromRuntimeError(e);
    }

    const QSizeF pageMm = options.pageSize.size(QPageSize::Millimeter);
    if (options.check) {
        const std::vector<LayoutDefect> defects = checkLayout(plan, pageMm, *lines);
        for (const LayoutDefect& d : defects)
            say(QStringLiteral("check: %1%2")
                    .arg(d.message)
                    .arg(d.count > 1 ? QStringLiteral(" (and %1 more)").arg(d.count - 1) : QString()));
        say(defects.empty() ? QStringLiteral("check: no defect found")
                            : QStringLiteral("check: %1 kind(s) of defect found").arg(defects.size()));
        return defects.empty() ? 0 : 1;
    }

    // The output, checked before anything is drawn so a bad name leaves nothing behind.
    OutputFiles files;
    std::unique_ptr<QPrinter> queue;
    QFile pdfFile; // outlives the surface that writes it
    std::unique_ptr<DocumentPrinter> surface;
    QString target;
    if (options.output == OutputKind::Printer) {
        const QStringList names = QPrinterInfo::availablePrinterNames();
        // Qt would silently print on another queue for a name it does not know.
        if (!names.contains(options.printerName))
            throw Failure{1, names.isEmpty()
                                 ? QStringLiteral("no printer named '%1': no printer queue is available")
                                       .arg(options.printerName)
                                 : QStringLiteral("no printer named '%1' (available: %2)")
                                       .arg(options.printerName, names.join(QStringLiteral(", ")))};
        queue = std::make_unique<QPrinter>(QPrinter::HighResolution);
        queue->setPrinterName(options.printerName);
        queue->setPageSize(options.pageSize);
        queue->setDocName(QStringLiteral("labelsheet %1").arg(QFileInfo(s.DataFile).fileName()));
        surface = std::make_unique<QtPrinter>(*queue);
        target = QStringLiteral("printer %1").arg(options.printerName);
    } else {
        const QFileInfo out(options.outputPath);
        if (!out.absoluteDir().exists())
            throw Failure{1, QStringLiteral("output folder %1 does not exist")
                                 .arg(QDir::toNativeSeparators(out.absolutePath()))};
        if (out.isDir())
            throw Failure{1, QStringLiteral("output %1 is a folder").arg(options.outputPath)};
        if (options.output == OutputKind::Pdf) {
            pdfFile.setFileName(files.reserve(options.outputPath));
            if (!pdfFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw Failure{1, QStringLiteral("%1: %2").arg(pdfFile.fileName(), pdfFile.errorString())};
            surface = std::make_unique<PdfPrinter>(pdfFile, options.pageSize, options.threads);
            target = options.outputPath;
        } else {
            const QString requested = options.outputPath;
            // Pages are reserved as they come; a folder that refuses one ends the job there.
            auto pagePath = [&files, requested](int page) {
                return files.reserve(pngPageName(requested, page));
            };
            surface = QtPrinter::pngPages(pagePath, options.pageSize, options.dpi);
            target = pngPageName(requested, 1);
        }
    }

    ProgressBar progress(fromStdin ? 0 : countLines(dataPath));
    BatchSummary summary;
    constexpr int kWarningsShown = 10;
    int warningsShown = 0;
    try {
        summary = runBatchJob(
            plan, *lines, *surface,
            [&](const LineNote& note) {
                // Skipped lines are listed on request; warnings always, the first few unless asked for all.
                if (!options.listSkipped && (!note.warning || ++warningsShown > kWarningsShown))
                    return;
                progress.clear();
                say(QStringLiteral("line %1: %2: %3: '%4'")
                        .arg(note.lineNumber)
                        .arg(note.warning ? QStringLiteral("warning") : QStringLiteral("skipped"),
                             note.message, lineForMessage(note.line)));
            },
            [&](const BatchSummary& s) { progress.update(s); });
        progress.clear();
        surface->finish();
    } catch (const RuntimeError& e) {
        progress.clear();
        surface->abort();
        files.discard();
        throw fromRuntimeError(e);
    } catch (const Failure&) {
        progress.clear();
        surface->abort();
        files.discard();
        throw;
    }
    const QStringList written = files.finalNames();
    files.commit();

    QString where;
    if (options.output == OutputKind::Printer)
        where = summary.labels ? QStringLiteral(" -> %1").arg(target) : QString();
    else if (summary.labels == 0)
        where = QStringLiteral("; nothing to print, no file written");
    else if (options.output == OutputKind::Pdf)
        where = QStringLiteral(" -> %1").arg(options.outputPath);
    else
        where = written.size() == 1 ? QStringLiteral(" -> %1").arg(written[0])
                                    : QStringLiteral(" -> %1 ... %2").arg(written.first(), written.last());
    say(QStringLiteral("%1 read, %2 printed, %3 skipped, %4%5%6")
            .arg(counted(summary.linesRead, "line"), counted(summary.labels, "label"),
                 counted(summary.skipped, "line"), counted(summary.pages, "page"))
            .arg(summary.warnings ? QStringLiteral(", %1%2")
                                        .arg(counted(summary.warnings, "warning"))
                                        .arg(options.listSkipped || summary.warnings <= kWarningsShown
                                                 ? QString()
                                                 : QStringLiteral(" (--skipped lists them all)"))
                                  : QString())
            .arg(where));
    return 0;
}

} // namespace

int runLabelsheet(int argc, char** argv) {
    // A batch tool needs no display; an explicit platform choice still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);
    installFontSubstitutions();

    const ParsedCommandLine parsed = parseBatchCommandLine(app.arguments());
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return 0;
    case ParsedCommandLine::Action::UsageError:
        std::fprintf(stderr, "%s\n", parsed.text.toLocal8Bit().constData());
        return 2;
    case ParsedCommandLine::Action::Run:
        break;
    }
    std::signal(SIGINT, removeTemporariesOnSignal);
    std::signal(SIGTERM, removeTemporariesOnSignal);
    try {
        return run(parsed.options);
    } catch (const Failure& f) {
        say(f.message);
        return f.status;
    } catch (const std::exception& e) {
        say(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
