// The runtime error type and its common instances.
#include "frame/core/errors.h"

RuntimeError::RuntimeError(int number, const QString& description)
    : std::runtime_error(description.toStdString()), number_(number), description_(description) {}

QString RuntimeError::message() const {
    return QStringLiteral("Run-time error '%1':\n\n%2").arg(number_).arg(description_);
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
