// The program's life: application object, fonts, main window, the error boundary and the exit status.
#include "frame/program.h"

#include "frame/error_boundary.h"
#include "frame/fonts.h"
#include "frame/main_window.h"
#include "frame/print_session.h"
#include "frame/settings.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <cstring>

namespace {

// The last resort behind the events' own boundaries: whatever still escapes an event ends the program.
class ProgramApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        guardEvent([&] { handled = QApplication::notify(receiver, event); });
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

    ProgramApplication app(argc, argv);
    app.setApplicationName(profile.programName);
    installFontSubstitutions();

    quarnelcode window(profile);
    if (programEnding())
        return finishRun(programExitStatus());
    window.show();

    if (!screenshot.isEmpty()) {
        QApplication::processEvents();
        const bool saved = window.grab().save(screenshot, "PNG");
        if (!saved)
            QMessageBox::critical(nullptr, profile.programName,
                                  QStringLiteral("Could not write the screenshot %1").arg(screenshot));
        return saved ? 0 : 1;
    }

    const int status = app.exec();
    return finishRun(programEnding() ? programExitStatus() : status);
}
