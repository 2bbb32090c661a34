// labelsheet's output as one transaction: the surface a run draws on with the files or the printer queue
// behind it. Nothing of the run is kept unless commit() is called.
#include "apps/labelsheet/run_output.h"

#include "frame/core/errors.h"
#include "frame/core/small_file.h"
#include "frame/printing/cups_queue.h"
#include "frame/printing/output_files.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "frame/printing/qt_printer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sys/stat.h>

namespace {

// "sheet.png" -> "sheet-3.png" for page 3; bytes as given.
QByteArray pngPageName(const QByteArray& requested, int page) {
    const qsizetype dot = requested.lastIndexOf('.');
    return requested.left(dot) + '-' + QByteArray::number(page) + requested.mid(dot);
}

} // namespace

void requirePrinterQueue(const QString& name) {
    // libcups would print on no queue, or another, for a name it does not know.
    const QStringList names = cupsQueueNames();
    if (names.contains(name))
        return;
    // No server is no printer queue: said as such, with the server's name.
    if (const auto unreachable = cupsServerUnreachable())
        throw RunFailure{1, *unreachable};
    throw RunFailure{1, names.isEmpty()
                            ? QStringLiteral("no printer named '%1': no printer queue is available").arg(name)
                            : QStringLiteral("no printer named '%1' (available: %2)")
                                  .arg(name, names.join(QStringLiteral(", ")))};
}

RunOutput::RunOutput(const BatchOptions& options, const BatchPlan& plan, const QByteArray& outputBytes) {
    if (options.output == OutputKind::Printer) {
        requirePrinterQueue(options.printerName);
        // The very PDF a file would get, sent whole once the run has succeeded.
        queue_ = options.printerName;
        title_ = QStringLiteral("labelsheet %1").arg(QFileInfo(plan.settings.DataFile).fileName());
        pageSize_ = options.pageSize;
        spool_ = std::make_unique<QTemporaryFile>();
        if (!spool_->open())
            throw RunFailure{1, QStringLiteral("cannot make the print job's file in %1: %2")
                                    .arg(QDir::tempPath(), spool_->errorString())};
        surface_ =
            std::make_unique<PdfPrinter>(*spool_, options.pageSize, options.threads, plan.job.bars.snapDpi);
        target_ = QStringLiteral("printer %1").arg(options.printerName);
        return;
    }

    // Files stay nameless until the whole run has succeeded.
    const qsizetype slash = outputBytes.lastIndexOf('/');
    const QByteArray folder = outputBytes.left(slash + 1);
    outputName_ = outputBytes.mid(slash + 1);
    struct stat st {};
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw RunFailure{1, QStringLiteral("output folder %1 does not exist")
                                .arg(QDir::toNativeSeparators(QFileInfo(options.outputPath).absolutePath()))};
    if (outputName_.isEmpty() || (::stat(outputBytes.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
        throw RunFailure{1, QStringLiteral("output %1 is a folder").arg(options.outputPath)};
    // A device, FIFO or socket keeps its name: the run would replace it with a file.
    if (const auto refusal = targetRefusal(options.outputPath))
        throw RunFailure{1, QStringLiteral("cannot write %1: %2").arg(options.outputPath, *refusal)};
    files_ = std::make_unique<OutputFiles>(folder);
    if (options.output == OutputKind::Pdf) {
        target_ = files_->shown(outputName_);
        surface_ = std::make_unique<PdfPrinter>(files_->create(outputName_), options.pageSize,
                                                options.threads, plan.job.bars.snapDpi);
        return;
    }
    png_ = true;
    auto keep = [this](int page, const QByteArray& png) {
        if (page > kMaxPngPages)
            throw RuntimeError::printer(
                QStringLiteral("more than %1 PNG pages: print to PDF instead").arg(kMaxPngPages));
        files_->write(pngPageName(outputName_, page), png);
        pngPages_ = page;
    };
    surface_ = QtPrinter::pngSink(
        keep, [this] { files_->discard(); }, options.pageSize, options.dpi);
}

RunOutput::~RunOutput() {
    if (committed_)
        return;
    surface_->abort();
    if (files_)
        files_->discard();
}

void RunOutput::commit() {
    surface_->finish();
    if (spool_ && surface_->documentBegun()) {
        if (!spool_->flush())
            throw RuntimeError::printer(
                QStringLiteral("cannot write the print job: %1").arg(spool_->errorString()));
        QueueJob job;
        job.title = title_;
        job.pageSize = pageSize_;
        submitPdfToQueue(queue_, job, *spool_);
    }
    // Every file of the run whole on the disk, then all named at once; an earlier run's surplus pages go.
    if (files_) {
        // A surface that drew nothing made no document: no file either.
        if (!surface_->documentBegun())
            files_->discard();
        files_->commit();
        if (pngPages_ > 0)
            files_->removeSurplus(
                pngPages_, [this](int k) { return pngPageName(outputName_, k); }, kMaxPngPages);
    }
    committed_ = true;
}

QString RunOutput::shown() const {
    if (!png_)
        return target_;
    const QString first = files_->shown(pngPageName(outputName_, 1));
    return pngPages_ <= 1
               ? first
               : QStringLiteral("%1 ... %2").arg(first, files_->shown(pngPageName(outputName_, pngPages_)));
}
