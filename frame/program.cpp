// The program's life: application object, fonts, main window, the error boundary and the exit status.
#include "frame/program.h"

#include "frame/error_boundary.h"
#include "frame/fonts.h"
#include "frame/main_window.h"
#include "frame/print_session.h"
#include "frame/settings.h"
#include "frame/terminal_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTextStream>

#include <cstring>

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

int runProgram(int argc, char** argv, const AppProfile& profile) {
    // "--screenshot FILE" (demo and tests): show the loaded window, save it as an image and end.
    QString screenshot;
    int firstArgument = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--screenshot") == 0) {
        screenshot = QString::fromLocal8Bit(argv[2]);
        firstArgument = 3;
    }
    // lintra's command line: the raw arguments joined by single spaces, taken before Qt removes its own
    // options (the shell has already removed any quotes).
    QStringList arguments;
    for (int i = firstArgument; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Module1::CommandLine = arguments.join(u' ');
    Module1::Profile = &profile;

    // Qt's own warnings are not the program's to show.
    installProgramMessageHandler(profile.programName);
    ProgramApplication app(argc, argv);
    app.setApplicationName(profile.programName);
    installFontSubstitutions();

    quarnelcode window(profile);
    if (programEnding())
        return finishRun(programExitStatus());
    window.show();

    if (!screenshot.isEmpty()) {
        // No message box here: the demo and the tests run this without anyone to close it.
        QApplication::processEvents();
        QTextStream out(stdout);
        out << "Text2: " << window.Text2->text() << Qt::endl;
        if (!window.grab().save(screenshot, "PNG")) {
            QTextStream(stderr) << profile.programName << ": could not write the screenshot " << screenshot
                                << Qt::endl;
            return 1;
        }
        return 0;
    }

    const int status = app.exec();
    return finishRun(programEnding() ? programExitStatus() : status);
}
