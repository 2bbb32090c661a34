// The program's life: application object, fonts, main window, the error boundary and the exit status.
#include "frame/windows/program.h"

#include "frame/core/terminal_text.h"
#include "frame/printing/fonts.h"
#include "frame/settings/settings.h"
#include "frame/windows/error_boundary.h"
#include "frame/windows/main_window.h"
#include "frame/windows/print_session.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTextStream>

namespace {

// The last resort behind the events' own boundaries: whatever still escapes an event ends the program.
class ProgramApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // Every event is still delivered once the program is ending: the error's message box needs them.
        bool handled = false;
        endProgramOnEscapingError([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

// Completes the print document; a failure there is shown like any other error and ends the run non-zero.
int finishRun(int status) {
    try {
        finishDocument();
    } catch (const RuntimeError& e) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), e.message());
        return 1;
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return status;
}

} // namespace

int runProgram(int argc, char** argv, const AppProfile& profile, const WhenShown& whenShown) {
    // lintra's command line: the raw arguments joined by single spaces, taken before Qt removes its own
    // options (the shell has already removed any quotes). Every argument belongs to it: the programs have no
    // options of their own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Module1::CommandLine = arguments.join(u' ');
    Module1::Profile = &profile;

    // Qt's own warnings are not the program's to show.
    installProgramMessageHandler(profile.programName);

    // The demo's window pictures: set in the environment, never on the command line.
    WhenShown hook = whenShown;
    const QString shot = qEnvironmentVariable(kWindowShotVariable);
    if (!hook && !shot.isEmpty())
        hook = [shot, &profile](quarnelcode& window) {
            // No message box here: the demo runs this without anyone to close it.
            if (window.grab().save(shot, "PNG"))
                return 0;
            QTextStream(stderr) << profile.programName << ": could not write the window picture " << shot
                                << Qt::endl;
            return 1;
        };

    ProgramApplication app(argc, argv);
    app.setApplicationName(profile.programName);
    installFontSubstitutions();

    quarnelcode window(profile);
    if (programEnding())
        return finishRun(programExitStatus());
    window.show();

    if (hook) {
        QApplication::processEvents();
        return hook(window);
    }

    const int status = app.exec();
    return finishRun(programEnding() ? programExitStatus() : status);
}
