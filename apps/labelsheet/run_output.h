// labelsheet's output as one transaction: the surface a run draws on with the files or the printer queue
// behind it. Nothing of the run is kept unless commit() is called.
#pragma once

#include "apps/labelsheet/batch_options.h"
#include "frame/job/job_plan.h"

#include <QByteArray>
#include <QPageSize>
#include <QString>
#include <memory>
#include <vector>

class DocumentPrinter;
class OutputFiles;
class QTemporaryFile;

// A failure that ends the run with a message and an exit status (1 print error, 2 usage error).
struct RunFailure {
    int status;
    QString message;
};

// The printer queue, which must exist on the CUPS server: throws RunFailure naming the queues there are.
void requirePrinterQueue(const QString& name);

class RunOutput {
public:
    // Opens the output the options name (a PDF, PNG pages or a printer queue), checked before anything is
    // drawn so a bad name leaves nothing behind. Throws RunFailure, or OutputFiles::Error.
    RunOutput(const BatchOptions& options, const BatchPlan& plan, const QByteArray& outputBytes);
    // Unless committed: the document is discarded (no job reaches the queue) and the files are forgotten.
    ~RunOutput();
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;

    DocumentPrinter& surface() { return *surface_; }

    // Completes the document, then gives every file its name, all at once (an earlier run's surplus PNG
    // pages or PDF parts go), or sends it to the printer queue, job after job; a job the queue refuses
    // fails the run with the jobs already sent named. A surface that drew nothing makes no file and no job.
    // Throws RuntimeError or OutputFiles::Error; then nothing is kept.
    void commit();

    // Where the output went, as the run's last line names it: "printer NAME", the PDF, the first PNG page,
    // or the first and the last ("DIR/p-1.png ... DIR/p-3.png"); "printer NAME (3 jobs)" for several.
    QString shown() const;

private:
    void submitJobs();

    std::unique_ptr<OutputFiles> files_;
    QString queue_; // the printer queue, or empty
    QString title_; // its job's name
    QPageSize pageSize_;
    std::vector<std::unique_ptr<QTemporaryFile>> spools_; // the queue's documents, whole before they are sent
    std::unique_ptr<DocumentPrinter> surface_;
    QString target_; // the printer or the PDF, as shown
    QByteArray outputName_;
    int pngPages_ = 0;
    int pagesPerPart_ = 0; // --pages-per-file or --pages-per-job; 0: one document
    int parts_ = 0;        // files or jobs the surface has begun
    bool png_ = false;
    bool committed_ = false;
};
