// Print's Click: the print job of the main window.
#include "frame/windows/print_labels.h"

#include "frame/inspection/layout_defects.h"
#include "frame/job/data_file.h"
#include "frame/job/draw_modules.h"
#include "frame/job/print_job.h"
#include "frame/settings/settings.h"
#include "frame/windows/print_session.h"
#include "frame/windows/queue_document.h"

#include <QApplication>
#include <QMessageBox>
#include <QPageSize>
#include <QPushButton>
#include <memory>

namespace {

// The job's layout check as labelsheet --check makes it for a file: A4 paper, marks from the paper's corner,
// the printer not chosen yet. Skipped lines are no defect here: the window programs pass over them by
// design. A data file or settings that fail leave the check silent: the print job reports them after the
// printer choice, as it always has.
std::vector<LayoutDefect> checkBeforePrinting(const QString& dataPath, const AppProfile& profile) {
    std::vector<LayoutDefect> defects;
    try {
        DataFile data(dataPath);
        defects = checkLayout(programPlan(profile, Module1::Settings),
                              QPageSize(QPageSize::A4).size(QPageSize::Millimeter), data);
    } catch (const std::exception&) {
        return {};
    }
    std::erase_if(defects, [](const LayoutDefect& d) { return d.kind == LayoutDefect::Kind::SkippedLine; });
    return defects;
}

// Names the first defect and how many there are; true when the user prints all the same.
bool printAnyway(const std::vector<LayoutDefect>& defects) {
    int64_t count = 0;
    for (const LayoutDefect& d : defects)
        count += d.count;
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("The layout check found %1 defect%2/Il controllo ha trovato %1 difett%3. "
                                   "The first/Il primo:\n\n%4")
                        .arg(count)
                        .arg(count == 1 ? "" : "s", count == 1 ? "o" : "i", defects.front().message),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("LayoutCheck"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* anyway =
        box.addButton(QStringLiteral("&Print anyway/Stampa comunque"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("&Cancel/Annulla"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == anyway;
}

} // namespace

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
    // Labels on top of one another, past the page or that will not scan are asked about first.
    if (const auto defects = checkBeforePrinting(dataPath, profile);
        !defects.empty() && !printAnyway(defects))
        return false;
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
