// The error type and the common runtime errors.
#include "frame/core/errors.h"

Failure::Failure(Kind kind, const QString& message, int number)
    : std::runtime_error(message.toStdString()), kind(kind), message(message), number(number) {}

RuntimeError::RuntimeError(int number, const QString& description)
    : Failure(Kind::Runtime, description, number) {}

QString RuntimeError::message() const {
    return QStringLiteral("Run-time error '%1':\n\n%2").arg(number()).arg(description());
}

RuntimeError RuntimeError::overflow() {
    return {Overflow, QStringLiteral("Overflow")};
}

RuntimeError RuntimeError::fileNotFound(const QString& path) {
    return {FileNotFound, QStringLiteral("File not found: %1").arg(path)};
}

RuntimeError RuntimeError::pathFileAccess(const QString& path, const QString& reason) {
    return {PathFileAccessError, QStringLiteral("Path/File access error: %1: %2").arg(path, reason)};
}

RuntimeError RuntimeError::printer(const QString& reason) {
    return {PrinterError, QStringLiteral("Printer error: %1").arg(reason)};
}

RuntimeError RuntimeError::cancelSelected() {
    return {CancelSelected, QStringLiteral("Cancel was selected.")};
}
