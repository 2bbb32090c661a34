// Print's Click: the print job of the main window.
#include "frame/windows/print_labels.h"

#include "frame/job/data_file.h"
#include "frame/job/print_job.h"
#include "frame/printing/qt_printer.h"
#include "frame/settings/settings.h"
#include "frame/windows/main_window.h"
#include "frame/windows/print_session.h"

#include <QLineEdit>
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

void quarnelcode::PrintLabels() {
    if (!SelezionaStampante(*CommonDialog1))
        return;
    // One document for the run on the confirmed printer; the program's end completes it, on the error path
    // too, so the pages drawn before an error still reach the printer.
    auto surface = std::make_shared<QtPrinter>(*CommonDialog1->printer());
    setDocumentFinisher([surface] { surface->finish(); });
    // The surface draws on CommonDialog1's printer: should the window go before the program's end has
    // completed the document, complete it while that printer still exists (errors are lost there).
    connect(this, &QObject::destroyed, [] {
        try {
            finishDocument();
        } catch (...) {
        }
    });

    DataFile data(Text2->text());
    // Runs to its end without processing events: the window takes no input while labels are drawn.
    RunLabelJob(data, *profile().symbology, profile().renderer, Module1::Settings, labels, *surface);
    close();
}
