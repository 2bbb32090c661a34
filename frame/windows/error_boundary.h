// The error boundary of every window event: an error escaping an event ends the program with a message.
#pragma once

#include "frame/core/errors.h"

#include <QString>
#include <exception>
#include <new>

// Shows a message box naming the error, then ends every event loop with a non-zero status; runProgram then
// finishes the print document and returns that status. Window events that arrive afterwards do nothing.
void endProgramWithError(const QString& message);
// True once an error has ended the program.
bool programEnding();
// The status the program ends with: 0, or 1 after an error.
int programExitStatus();

// Runs `body`; whatever escapes it ends the program.
template <class Body> void endProgramOnEscapingError(Body&& body) noexcept {
    try {
        body();
    } catch (const RuntimeError& e) {
        endProgramWithError(e.message());
    } catch (const std::bad_alloc&) {
        endProgramWithError(RuntimeError(7, QStringLiteral("Out of memory")).message());
    } catch (const std::exception& e) {
        endProgramWithError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        endProgramWithError(QStringLiteral("Unknown error"));
    }
}

// Runs one window event. Nothing escapes it: whatever the event does not trap itself ends the program.
// Once the program is ending, events do nothing.
template <class Body> void guardEvent(Body&& body) noexcept {
    if (!programEnding())
        endProgramOnEscapingError(static_cast<Body&&>(body));
}
