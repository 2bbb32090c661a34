// The error boundary of every window event: an error escaping an event ends the program with a message.
#include "frame/windows/error_boundary.h"

#include <QApplication>
#include <QMessageBox>

namespace {
bool ending = false;
} // namespace

void endProgramWithError(const QString& message) {
    if (ending)
        return;
    ending = true;
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorMessage"));
    box.exec();
    // Ends the main loop and any modal loop the error happened in; when no loop runs yet, runProgram sees
    // programEnding() and does not start one.
    QCoreApplication::exit(1);
}

bool programEnding() {
    return ending;
}

int programExitStatus() {
    return ending ? 1 : 0;
}
