// The document of a window program's Print: labelsheet's own PDF, sent to the CUPS queue chosen in the
// printer dialog or written to the dialog's file.
#include "frame/windows/queue_document.h"

#include "frame/core/errors.h"
#include "frame/job/draw_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageRanges>

namespace {

QueueJob::Sides sides(QPrinter::DuplexMode mode) {
    switch (mode) {
    case QPrinter::DuplexNone:
        return QueueJob::Sides::OneSided;
    case QPrinter::DuplexLongSide:
        return QueueJob::Sides::LongEdge;
    case QPrinter::DuplexShortSide:
        return QueueJob::Sides::ShortEdge;
    case QPrinter::DuplexAuto:
        break;
    }
    return QueueJob::Sides::Default;
}

} // namespace

QueueDocument::QueueDocument(const QPrinter& printer) {
    const QPageSize pageSize = printer.pageLayout().pageSize();
    QIODevice* sink = nullptr;
    if (printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty()) {
        fileName_ = printer.outputFileName();
        file_ = std::make_unique<QSaveFile>(fileName_);
        if (!file_->open(QIODevice::WriteOnly))
            throw RuntimeError::printer(QStringLiteral("cannot write %1: %2")
                                            .arg(QDir::toNativeSeparators(fileName_), file_->errorString()));
        sink = file_.get();
    } else {
        queue_ = printer.printerName();
        submission_.title =
            printer.docName().isEmpty() ? QCoreApplication::applicationName() : printer.docName();
        submission_.copies = printer.copyCount();
        submission_.pageSize = pageSize;
        if (printer.printRange() == QPrinter::PageRange && !printer.pageRanges().isEmpty())
            submission_.pageRanges = printer.pageRanges().toString();
        submission_.sides = sides(printer.duplex());
        try {
            profile_ = loadPrinterProfile(queue_);
        } catch (const PrinterProfileError& e) {
            throw RuntimeError::printer(e.message);
        }
        if (profile_) {
            job_.offsetXMm = profile_->offsetXMm;
            job_.offsetYMm = profile_->offsetYMm;
            job_.bars.reductionMm = profile_->barWidthReductionMm;
            job_.bars.snapDpi = profile_->snapDpi;
        }
        // The printable area's corner is the origin, as Qt's printing of a queue had it.
        if (const auto area = cupsPrintableArea(queue_, pageSize)) {
            job_.offsetXMm += area->leftMm;
            job_.offsetYMm += area->topMm;
        }
        spool_ = std::make_unique<QTemporaryFile>();
        if (!spool_->open())
            throw RuntimeError::printer(QStringLiteral("cannot make the print job's file in %1: %2")
                                            .arg(QDir::tempPath(), spool_->errorString()));
        sink = spool_.get();
    }
    surface_ = std::make_unique<PdfPrinter>(*sink, pageSize, 0, job_.bars.snapDpi);
}

void QueueDocument::checkBars(double moduleMm) const {
    const double w = job_.bars.snapDpi > 0 ? snappedModuleWidthMm(moduleMm, job_.bars.snapDpi) : moduleMm;
    const double reduction = job_.bars.reductionMm;
    if (reduction > maxReductionMm(w) + 1e-9)
        throw RuntimeError::printer(
            QStringLiteral("the printer profile of %1 makes bars %2 mm narrower, which would leave a narrow "
                           "bar of %3 mm, less than a quarter of the %4 mm module (at most %5 mm)")
                .arg(queue_)
                .arg(reduction)
                .arg(w - reduction, 0, 'f', 3)
                .arg(w, 0, 'f', 3)
                .arg(maxReductionMm(w), 0, 'f', 3));
}

void QueueDocument::finish() {
    if (done_)
        return;
    done_ = true;
    try {
        surface_->finish();
        if (file_) {
            // A document that drew nothing leaves no file, as a run without labels never made one.
            if (!surface_->documentBegun())
                file_->cancelWriting();
            if (!file_->commit() && surface_->documentBegun())
                throw RuntimeError::printer(
                    QStringLiteral("cannot write %1: %2")
                        .arg(QDir::toNativeSeparators(fileName_), file_->errorString()));
            return;
        }
        if (!surface_->documentBegun())
            return;
        if (!spool_->flush())
            throw RuntimeError::printer(
                QStringLiteral("cannot write the print job: %1").arg(spool_->errorString()));
        submitPdfToQueue(queue_, submission_, *spool_);
    } catch (...) {
        abort();
        throw;
    }
}

void QueueDocument::abort() {
    done_ = true;
    surface_->abort();
    if (file_)
        file_->cancelWriting();
    spool_.reset();
}
