// The common dialogs as the windows use them: a file-open dialog and a printer dialog behind one object.
#pragma once

#include <QObject>
#include <QPrinter>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class QWidget;

// What actually shows a dialog. The Qt one is installed by default; tests install a scripted one.
class CommonDialogBackend {
public:
    virtual ~CommonDialogBackend() = default;
    // The confirmed path, or nothing when the user cancelled.
    virtual std::optional<QString> showOpen(QWidget* parent, int32_t flags) = 0;
    // True when the user confirmed; the choices are then on `printer`.
    virtual bool showPrinter(QWidget* parent, QPrinter& printer) = 0;
};

// QFileDialog (AcceptOpen, any file name, existing or not, no filter) and QPrintDialog.
class QtCommonDialogBackend : public CommonDialogBackend {
public:
    std::optional<QString> showOpen(QWidget* parent, int32_t flags) override;
    bool showPrinter(QWidget* parent, QPrinter& printer) override;
};

// Answers dialogs from queues; an empty queue answers Cancel. Records what was asked.
class ScriptedCommonDialogBackend : public CommonDialogBackend {
public:
    std::deque<std::optional<QString>> openAnswers; // nothing = Cancel
    std::deque<bool> printerAnswers;                // false = Cancel
    QString pdfOutputFile;                          // when set, a confirmed printer prints to this PDF file
    int openCalls = 0;
    int printerCalls = 0;
    int32_t lastFlags = -1;

    std::optional<QString> showOpen(QWidget* parent, int32_t flags) override;
    bool showPrinter(QWidget* parent, QPrinter& printer) override;
};

// Installs `backend` (not owned; nullptr restores the Qt dialogs) and returns the one it replaces.
CommonDialogBackend* setCommonDialogBackend(CommonDialogBackend* backend);
CommonDialogBackend& commonDialogBackend();

// Installs a backend for one scope, restoring the previous one on leaving it.
class ScopedCommonDialogBackend {
public:
    explicit ScopedCommonDialogBackend(CommonDialogBackend& backend)
        : previous_(setCommonDialogBackend(&backend)) {}
    ~ScopedCommonDialogBackend() { setCommonDialogBackend(previous_); }
    ScopedCommonDialogBackend(const ScopedCommonDialogBackend&) = delete;
    ScopedCommonDialogBackend& operator=(const ScopedCommonDialogBackend&) = delete;

private:
    CommonDialogBackend* previous_;
};

// The dialog control placed on a window: set Flags and CancelError, call ShowOpen or ShowPrinter.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    // Hides the read-only check box of the file dialog (the only flag the programs set).
    static constexpr int32_t cdlOFNHideReadOnly = 4;

    explicit CommonDialog(QWidget* owner, const QString& objectName);
    ~CommonDialog() override;

    int32_t Flags = 0;
    bool CancelError = false;
    // After ShowOpen returns: the full path of the confirmed file (native separators).
    QString FileName;

    // Modal file-open dialog. Cancel raises RuntimeError::cancelSelected() when CancelError is set, else
    // returns with FileName unchanged.
    void ShowOpen();
    // Modal printer dialog, the same way. On return after a confirmation, printer() holds the chosen printer.
    void ShowPrinter();

    // The printer the printer dialog works on: made by the first ShowPrinter (nullptr before), owned by this
    // object and living as long as it; the main window's CommonDialog1 lives until the program has finished
    // its print document. Whoever prints builds its drawing surface on it after ShowPrinter returned, and
    // completes its document at printerClosing() at the latest.
    // confirmed(): the last ShowPrinter ended with the user's confirmation.
    QPrinter* printer() { return printer_.get(); }
    bool confirmed() const { return confirmed_; }

signals:
    // Emitted when this object goes, while printer() still exists: a document drawn on it is completed then.
    void printerClosing();

private:
    QWidget* owner_;
    std::unique_ptr<QPrinter> printer_;
    bool confirmed_ = false;
};
