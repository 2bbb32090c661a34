// One confirmed Print from a program's main window, with the printer dialog and message boxes answered.
#include "window_print.h"

#include "frame/printing/fonts.h"
#include "frame/windows/common_dialog.h"
#include "frame/windows/error_boundary.h"
#include "frame/windows/main_window.h"
#include "frame/windows/print_session.h"
#include "support/pdf_probe.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

// True means the modal was the layout check, even when the wanted button was missing and a test
// failure was recorded, so a caller must not handle the box a second time.
bool answerLayoutCheck(QWidget* modal, bool printAnyway, QString* text) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || box->objectName() != QLatin1String("LayoutCheck"))
        return false;
    // Read before the click, which may close the box.
    if (text)
        *text = box->text();
    // The button is found by its role, so the wording on it can change freely.
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == (printAnyway ? QMessageBox::AcceptRole : QMessageBox::RejectRole)) {
            button->click();
            return true;
        }
    ADD_FAILURE() << "the layout check has no " << (printAnyway ? "Print anyway" : "Cancel") << " button";
    return true;
}

// The local QFile closes on return, so the settings are on disk before the caller creates a
// window. The caller removes the file.
QString writeProgramSettings(const AppProfile& profile, const Module1::SettingsRecord& settings) {
    const QString path = Module1::besideExecutable(profile.settingsFileName);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(Module1::formatSettingsLine(settings, profile.hasLineThickness));
    return path;
}

WindowPrint printThroughWindow(const AppProfile& profile, Module1::SettingsRecord settings,
                               const QByteArray& data, const QString& folder) {
    installFontSubstitutions();
    WindowPrint result;
    const QString dataPath = folder + "/data.txt", pdf = folder + "/out.pdf";
    settings.DataFile = dataPath;
    {
        // The block closes the file, flushing the data before the window can read it.
        QFile f(dataPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    const QString settingsPath = writeProgramSettings(profile, settings);
    // Declared before the scope object that takes it, so it is destroyed after it.
    ScriptedCommonDialogBackend script;
    script.printerAnswers = {true};
    script.pdfOutputFile = pdf;
    ScopedCommonDialogBackend scope(script);
    Module1::CommandLine.clear();
    // Reads and closes whatever message box the job shows; owned here, as a job that ends normally shows
    // none.
    QTimer watcher;
    // Print's click blocks in a dialog's own event loop, and the timer fires from within that
    // loop. Captures by reference hold because the watcher dies before this function returns.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // The user confirms the print at the layout check too.
            if (answerLayoutCheck(modal, true, &result.layoutCheck))
                return;
            // The text must be taken before the close. If several boxes appear, the last one's
            // text remains.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                result.message = box->text();
            modal->close();
        }
    });
    watcher.start(10);
    {
        quarnelcode window(profile);
        window.show();
        EXPECT_EQ(window.Text2->text(), dataPath);
        // click() runs the connected slots before returning, so the cursor and exit status below
        // are read after Print's event.
        window.Command2->click();
        result.cursorX = window.labels.CursorX;
        result.exitStatus = programExitStatus();
        // A job that ends normally closes the window; an error ends the program through its message.
        EXPECT_TRUE(!window.isVisible() || programEnding()) << "a confirmed print always ends the program";
        finishDocument();
    }
    QFile::remove(settingsPath);
    // Reset only after the block above has destroyed the window.
    Module1::Profile = nullptr;
    result.pages = QFileInfo::exists(pdf) ? pdfprobe::pageCount(pdf) : 0;
    return result;
}
