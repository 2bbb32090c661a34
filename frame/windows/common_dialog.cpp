// The common dialogs as the windows use them: a file-open dialog and a printer dialog behind one object.
#include "frame/windows/common_dialog.h"

#include "frame/core/errors.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>

namespace {
QtCommonDialogBackend qtBackend;
CommonDialogBackend* installed = &qtBackend;
} // namespace

std::optional<QString> QtCommonDialogBackend::showOpen(QWidget* parent, int32_t) {
    // Qt's file dialog has no read-only check box, so Flags 4 needs nothing. AnyFile: a name that does not
    // exist is accepted; whether it opens is found out only when the file is used.
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

bool QtCommonDialogBackend::showPrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> ScriptedCommonDialogBackend::showOpen(QWidget*, int32_t flags) {
    ++openCalls;
    lastFlags = flags;
    if (openAnswers.empty())
        return std::nullopt;
    const bool confirmed = openAnswers.front().has_value();
    const QString path = confirmed ? *openAnswers.front() : QString();
    openAnswers.pop_front();
    return confirmed ? std::optional(path) : std::nullopt;
}

bool ScriptedCommonDialogBackend::showPrinter(QWidget*, QPrinter& printer) {
    ++printerCalls;
    if (printerAnswers.empty())
        return false;
    const bool answer = printerAnswers.front();
    printerAnswers.pop_front();
    if (answer && !pdfOutputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfOutputFile);
    }
    return answer;
}

CommonDialogBackend* setCommonDialogBackend(CommonDialogBackend* backend) {
    CommonDialogBackend* previous = installed;
    installed = backend ? backend : &qtBackend;
    return previous;
}

CommonDialogBackend& commonDialogBackend() {
    return *installed;
}

CommonDialog::CommonDialog(QWidget* owner, const QString& objectName) : QObject(owner), owner_(owner) {
    setObjectName(objectName);
}

CommonDialog::~CommonDialog() {
    if (printer_)
        emit printerClosing();
}

void CommonDialog::ShowOpen() {
    const auto chosen = commonDialogBackend().showOpen(owner_, Flags);
    if (chosen)
        FileName = *chosen;
    else if (CancelError)
        throw RuntimeError::cancelSelected();
}

void CommonDialog::ShowPrinter() {
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    confirmed_ = commonDialogBackend().showPrinter(owner_, *printer_);
    if (!confirmed_ && CancelError)
        throw RuntimeError::cancelSelected();
}
