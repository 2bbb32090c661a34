// The errors the programs can meet: one type with the part it comes from and a message naming the cause;
// the classic runtime errors also carry their error number and description.
#pragma once

#include <QString>
#include <stdexcept>

class Failure : public std::runtime_error {
public:
    // Where a failure comes from. Whoever reports failures reports every kind alike, so a new one needs no
    // new handler.
    enum class Kind {
        Runtime,             // a classic runtime error: the job, a surface, a file of the window programs
        OutputFile,          // a run's output files
        DataColumn,          // a spreadsheet column the data lacks
        CalibrationScan,     // a scan of the calibration page that cannot be read
        PrinterProfile,      // a printer profile file that cannot be read, written or understood
        PrinterProfileValue, // a printer profile holding a value outside its range: bad input
    };
    Failure(Kind kind, const QString& message, int number = 0);

    Kind kind;
    QString message; // names the file or the figures and the system's reason, as the user reads it
    int number;      // the classic error number of a runtime error; 0 for the others
};

class RuntimeError : public Failure {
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

    int number() const { return Failure::number; }
    const QString& description() const { return Failure::message; }
    // "Run-time error '53': File not found: /path" — the text a message box shows.
    QString message() const;

    static RuntimeError overflow();
    static RuntimeError fileNotFound(const QString& path);
    static RuntimeError pathFileAccess(const QString& path, const QString& reason);
    static RuntimeError printer(const QString& reason);
    static RuntimeError cancelSelected();
};
