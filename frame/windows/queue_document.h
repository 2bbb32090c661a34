// The document of a window program's Print: labelsheet's own PDF, sent to the CUPS queue chosen in the
// printer dialog or written to the dialog's file.
#pragma once

#include "frame/job/print_job.h"
#include "frame/printing/cups_queue.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "frame/settings/printer_profile.h"

#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <memory>
#include <optional>

// One document for the printer confirmed in the dialog. On a queue the marks are measured from its
// printable area's corner, as the programs have always printed, and the queue's printer profile (if it has
// one) moves and thins them; "Print to file" gets the full page from the paper's corner, with no profile.
// Completed only by finish(); a document that drew nothing sends or writes nothing.
class QueueDocument {
public:
    // Reads what the dialog chose; raises Printer error for a file that cannot be made or a profile that
    // cannot be read.
    explicit QueueDocument(const QPrinter& printer);

    PdfPrinter& surface() { return *surface_; }
    // Raises Printer error when the profile's bar width reduction would leave a narrow bar of the module
    // (`moduleMm` as the settings give it, before snapping) thinner than a quarter of it, as labelsheet
    // refuses to print it.
    void checkBars(double moduleMm) const;
    // The offsets and bar adjustments the job draws with.
    const JobOptions& jobOptions() const { return job_; }
    const std::optional<PrinterProfile>& profile() const { return profile_; }

    // Completes the PDF, then sends it to the queue or names the file; raises Printer error with the reason.
    void finish();
    void abort();

private:
    QString queue_;    // empty: a file
    QString fileName_; // "Print to file"
    QueueJob submission_;
    std::optional<PrinterProfile> profile_;
    JobOptions job_;
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<QTemporaryFile> spool_;
    std::unique_ptr<PdfPrinter> surface_;
    bool done_ = false;
};
