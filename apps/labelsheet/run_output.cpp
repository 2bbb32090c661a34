// labelsheet's output as one transaction: the surface a run draws on with the files or the printer queue
// behind it. Nothing of the run is kept unless commit() is called.
#include "apps/labelsheet/run_output.h"

#include "frame/core/errors.h"
#include "frame/core/small_file.h"
#include "frame/printing/cups_queue.h"
#include "frame/printing/output_files.h"
#include "frame/printing/output_names.h"
#include "frame/printing/parted_printer.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "frame/printing/qt_printer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sys/stat.h>

void requirePrinterQueue(const QString& name) {
    if (const std::optional<QString> why = printerQueueRefusal(name))
        throw RunFailure{1, *why};
}

RunOutput::RunOutput(const BatchOptions& options, const BatchPlan& plan, const QByteArray& outputBytes) {
    if (options.output == OutputKind::Printer) {
        requirePrinterQueue(options.printerName);
        // The very PDF a file would get, sent whole once the run has succeeded.
        queue_ = options.printerName;
        title_ = QStringLiteral("labelsheet %1").arg(QFileInfo(plan.settings.DataFile).fileName());
        pageSize_ = options.pageSize;
        pagesPerPart_ = options.pagesPerJob;
        auto spoolPart = [this, pageSize = options.pageSize, threads = options.threads,
                          snapDpi = plan.job.bars.snapDpi](int part) -> std::unique_ptr<PageSurface> {
            requirePartNumber(part, "print jobs");
            auto spool = std::make_unique<QTemporaryFile>();
            if (!spool->open())
                throw RuntimeError::printer(QStringLiteral("cannot make the print job's file in %1: %2")
                                                .arg(QDir::tempPath(), spool->errorString()));
            auto surface = std::make_unique<PdfPrinter>(*spool, pageSize, threads, snapDpi);
            spools_.push_back(std::move(spool));
            parts_ = part;
            return surface;
        };
        if (pagesPerPart_ > 0)
            surface_ = std::make_unique<PartedPrinter>(pagesPerPart_, spoolPart);
        else
            surface_ = spoolPart(1);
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
    if (options.output == OutputKind::Pdf && options.pagesPerFile > 0) {
        // NAME-0001.pdf, NAME-0002.pdf, ...: all nameless until the whole run has succeeded.
        pagesPerPart_ = options.pagesPerFile;
        auto filePart = [this, pageSize = options.pageSize, threads = options.threads,
                         snapDpi = plan.job.bars.snapDpi](int part) -> std::unique_ptr<PageSurface> {
            requirePartNumber(part, "files");
            auto surface = std::make_unique<PdfPrinter>(files_->create(partName(outputName_, part)), pageSize,
                                                        threads, snapDpi);
            parts_ = part;
            return surface;
        };
        surface_ = std::make_unique<PartedPrinter>(pagesPerPart_, filePart);
        return;
    }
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
    if (!spools_.empty() && surface_->documentBegun())
        submitJobs();
    // Every file of the run whole on the disk, then all named at once; an earlier run's surplus pages go.
    if (files_) {
        // A surface that drew nothing made no document: no file either.
        if (!surface_->documentBegun())
            files_->discard();
        files_->commit();
        if (pngPages_ > 0)
            files_->removeSurplus(
                pngPages_, [this](int k) { return pngPageName(outputName_, k); }, kMaxPngPages);
        if (pagesPerPart_ > 0 && surface_->documentBegun())
            files_->removeSurplus(
                parts_, [this](int k) { return partName(outputName_, k); }, kMaxParts);
    }
    committed_ = true;
}

void RunOutput::submitJobs() {
    // Every job whole before the first is sent.
    for (const auto& spool : spools_)
        if (!spool->flush())
            throw RuntimeError::printer(
                QStringLiteral("cannot write the print job: %1").arg(spool->errorString()));
    const int jobs = int(spools_.size());
    for (int k = 0; k < jobs; ++k) {
        QueueJob job;
        job.title =
            pagesPerPart_ > 0 ? QStringLiteral("%1 (job %2 of %3)").arg(title_).arg(k + 1).arg(jobs) : title_;
        job.pageSize = pageSize_;
        try {
            submitPdfToQueue(queue_, job, *spools_[k]);
        } catch (const RuntimeError& e) {
            if (k == 0)
                throw;
            // What is on the queue stays there: the user must know which pages will print.
            QString reason = e.description();
            if (const QString said = RuntimeError::printer({}).description(); reason.startsWith(said))
                reason = reason.mid(said.size());
            throw RuntimeError::printer(
                QStringLiteral("job %1 of %2 was not sent: %3; already sent to %4: %5")
                    .arg(k + 1)
                    .arg(jobs)
                    .arg(reason, queue_,
                         k == 1 ? QStringLiteral("job 1") : QStringLiteral("jobs 1 to %1").arg(k)));
        }
    }
}

QString RunOutput::shown() const {
    if (pagesPerPart_ > 0 && !files_)
        return parts_ > 1 ? QStringLiteral("%1 (%2 jobs)").arg(target_).arg(parts_) : target_;
    if (pagesPerPart_ > 0) {
        const QString first = files_->shown(partName(outputName_, 1));
        return parts_ <= 1
                   ? first
                   : QStringLiteral("%1 ... %2").arg(first, files_->shown(partName(outputName_, parts_)));
    }
    if (!png_)
        return target_;
    const QString first = files_->shown(pngPageName(outputName_, 1));
    return pngPages_ <= 1
               ? first
               : QStringLiteral("%1 ... %2").arg(first, files_->shown(pngPageName(outputName_, pngPages_)));
}
