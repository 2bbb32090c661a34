// Printer profiles: what one printer queue needs for its sheets to land and scan (offsets, bar width
// reduction, snapping), one small file per queue under ~/.config/labelsheets/printers/.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

struct PrinterProfile {
    double offsetXMm = 0; // single-precision values, as the command line reads offsets
    double offsetYMm = 0;
    double barWidthReductionMm = 0;
    double snapDpi = 0; // 0: no snapping; tenths of a dpi at most (203.2)
    bool operator==(const PrinterProfile&) const = default;
};

// A profile file that cannot be read, written or understood; the message names the file.
struct PrinterProfileError : std::runtime_error {
    explicit PrinterProfileError(const QString& message);
    QString message;
};

// Why `queue` cannot name a profile file (it comes from outside: the command line, the printer dialog), or
// nothing when it can: no '/', no "." or "..", no NUL or other control character, not empty.
std::optional<QString> queueNameRefusal(const QString& queue);

// $XDG_CONFIG_HOME/labelsheets/printers (~/.config when it is unset or not absolute).
QString printerProfileFolder();
// The profile's file; the name must have passed queueNameRefusal.
QString printerProfilePath(const QString& queue);

// The queue's profile; nothing when it has none (or the name cannot have one). Throws PrinterProfileError
// for a file that exists but cannot be read or understood.
std::optional<PrinterProfile> loadPrinterProfile(const QString& queue);
// Writes the queue's profile whole (the folder made as needed), replacing an earlier one. Throws
// PrinterProfileError.
void savePrinterProfile(const QString& queue, const PrinterProfile& profile);

// The options the profile stands for, on one line:
// "--offset-x -1.20 --offset-y 0.70 --bar-width-reduction 0.085 --snap-dpi 300" (at least two decimals, as
// many as the value has); --snap-dpi only when the profile snaps.
QString profileOptions(const PrinterProfile& profile);
