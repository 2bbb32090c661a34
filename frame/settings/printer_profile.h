// Printer profiles: what one printer queue needs for its sheets to land and scan (offsets, bar width
// reduction, snapping), one small file per queue under ~/.config/labelsheets/printers/.
#pragma once

#include "frame/core/errors.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

struct PrinterProfile {
    double offsetXMm = 0; // single-precision values, as the command line reads offsets
    double offsetYMm = 0;
    double barWidthReductionMm = 0;
    double snapDpi = 0; // 0: no snapping; tenths of a dpi at most (203.2)
    bool operator==(const PrinterProfile&) const = default;
};

// The ranges of a profile's values: a printer is never off by more than 10 cm, a reduction must leave some
// bar (the module in use limits it further), a resolution is a printer's. The same bounds for --snap-dpi.
constexpr double kMaxProfileOffsetMm = 100;
constexpr double kMaxProfileReductionMm = 10;
constexpr int kMinSnapDpi = 72;
constexpr int kMaxSnapDpi = 4800;

// A profile file that cannot be read, written or understood; the message names the file. refusedValue: it
// holds a value outside its range or not a number (a usage error for labelsheet), not a failure to read.
struct PrinterProfileError : Failure {
    explicit PrinterProfileError(const QString& message, bool refusedValue = false)
        : Failure(refusedValue ? Kind::PrinterProfileValue : Kind::PrinterProfile, message) {}
    bool refusedValue() const { return kind == Kind::PrinterProfileValue; }
};

// Why `value` cannot be the profile's `key` ("offset-x 100000 is outside -100..100 mm"); nothing when it can.
std::optional<QString> profileValueRefusal(const QString& key, double value);

// Why `queue` cannot name a profile file (it comes from outside: the command line, the printer dialog), or
// nothing when it can: no '/', no "." or "..", no NUL or other control character, not empty.
std::optional<QString> queueNameRefusal(const QString& queue);

// $XDG_CONFIG_HOME/labelsheets/printers (~/.config when it is unset or not absolute); empty when no
// configuration home is known.
QString printerProfileFolder();
// The profile's file (empty when the folder is); the name must have passed queueNameRefusal.
QString printerProfilePath(const QString& queue);

// The queue's profile; nothing when it has none (or the name cannot have one). Throws PrinterProfileError
// for a file that exists but cannot be read or understood, or holds a value outside its range. Names it does
// not know are skipped, each with a warning in `warnings` naming it.
std::optional<PrinterProfile> loadPrinterProfile(const QString& queue, QStringList* warnings = nullptr);
// Writes the queue's profile whole (the folder made as needed), replacing an earlier one. Throws
// PrinterProfileError.
void savePrinterProfile(const QString& queue, const PrinterProfile& profile);

// The options the profile stands for, on one line:
// "--offset-x -1.20 --offset-y 0.70 --bar-width-reduction 0.085 --snap-dpi 300" (at least two decimals, as
// many as the value has); --snap-dpi only when the profile snaps.
QString profileOptions(const PrinterProfile& profile);
