// Print's Click: the print job of the main window.
#include "frame/windows/print_labels.h"

#include "frame/job/data_file.h"
#include "frame/job/draw_modules.h"
#include "frame/job/print_job.h"
#include "frame/settings/settings.h"
#include "frame/windows/print_session.h"
#include "frame/windows/queue_document.h"

#include <memory>

bool SelezionaStampante(CommonDialog& dialog) {
    try {
        dialog.CancelError = true;
        dialog.ShowPrinter();
        return dialog.printer() != nullptr;
    } catch (...) {
        return false;
    }
}

bool PrintLabels(CommonDialog& dialog, const QString& dataPath, const AppProfile& profile,
                 LabelState& labels) {
    if (!SelezionaStampante(dialog))
        return false;
    // One document for the run on the confirmed printer; the program's end completes it, on the error path
    // too, so the pages drawn before an error still reach the printer.
    auto document = std::make_shared<QueueDocument>(*dialog.printer());
    document->checkBars(nominalModuleWidthMm(profile.renderer, Module1::Settings));
    setDocumentFinisher([document] { document->finish(); });
    // Should the dialog, which owns the printer, go before the program's end has completed the document,
    // complete it while that printer still exists (errors are lost there).
    QObject::connect(&dialog, &CommonDialog::printerClosing, [] {
        try {
            finishDocument();
        } catch (...) {
        }
    });

    DataFile data(dataPath);
    // Runs to its end without processing events: the window takes no input while labels are drawn.
    RunLabelJob(data, *profile.symbology, profile.renderer, Module1::Settings, labels, document->surface(),
                document->jobOptions());
    return true;
}
