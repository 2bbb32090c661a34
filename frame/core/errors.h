// The runtime errors the programs can meet: one type carrying the classic error number and its description.
#pragma once

#include <QString>
#include <stdexcept>

class RuntimeError : public std::runtime_error {
public:
    // Classic error numbers, kept so messages read as users of such programs know them.
    enum Number : int {
        Overflow = 6,
        SubscriptOutOfRange = 9,
        BadFileNameOrNumber = 52,
        FileNotFound = 53,
        DeviceIoError = 57,
        PermissionDenied = 70,
        PathFileAccessError = 75,
        PrinterError = 482,
        CancelSelected = 32755,
    };

    RuntimeError(int number, const QString& description);

    int number() const { return number_; }
    const QString& description() const { return description_; }
    // "Run-time error '53': File not found: /path" — the text a message box shows.
    QString message() const;

    static RuntimeError overflow();
    static RuntimeError fileNotFound(const QString& path);
    static RuntimeError pathFileAccess(const QString& path, const QString& reason);
    static RuntimeError printer(const QString& reason);
    static RuntimeError cancelSelected();

private:
    int number_;
    QString description_;
};
