// One confirmed Print from a program's main window, as a user makes it: the settings file and the data file
// written, the printer dialog answered with print to a PDF file, any message box read and closed, and the
// document completed as the program's end completes it. An error ends the program, which a process can do
// only once: run it in a child test.
#pragma once

#include "frame/settings/app_profile.h"
#include "frame/settings/settings.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

struct WindowPrint {
    QString layoutCheck; // the layout check's question, answered with Print anyway; empty when not asked
    QString message;     // the message box's text; empty when none was shown
    int exitStatus = 0;  // the status the program ends with
    int pages = 0;       // pages of the completed PDF; 0 when no document was made
    double cursorX = 0;  // the window's CursorX when Print's event ended
};

// Answers the layout check's question before printing when it is asked: Print anyway, or Cancel. The
// question's text lands in `text`. False when `modal` is not that question.
bool answerLayoutCheck(QWidget* modal, bool printAnyway, QString* text = nullptr);

// Writes `settings` as `profile`'s settings file, beside the test program where the program reads it, in the
// program's own form. Returns the file's path.
QString writeProgramSettings(const AppProfile& profile, const Module1::SettingsRecord& settings);

// `settings.DataFile` is replaced by the written data file; the files go to `folder`.
WindowPrint printThroughWindow(const AppProfile& profile, Module1::SettingsRecord settings,
                               const QByteArray& data, const QString& folder);
