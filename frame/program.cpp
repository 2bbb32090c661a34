// The program's life: application object, fonts, main window, the error boundary and the exit status.
#include "frame/program.h"

#include <QApplication>

int runProgram(int argc, char** argv, const AppProfile& profile) {
    QApplication app(argc, argv);
    app.setApplicationName(profile.programName);
    return 0;
}
