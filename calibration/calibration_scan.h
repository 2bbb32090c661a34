// Reading a scan of the printed calibration page: the printer's offset at the grid origin's cross, its dot
// gain from the page's known bars, and the options that make up for both.
#pragma once

#include "calibration/calibration_marks.h"
#include "frame/settings/printer_profile.h"

#include <QImage>
#include <QString>
#include <QStringList>

struct CalibrationMeasurement {
    CalibrationRecord page;    // how the page was drawn, from its data strip
    double scanDpi = 0;        // from the page's own marks
    int quarterTurns = 0;      // the page lay turned by this many quarters clockwise on the scan
    double turnDegrees = 0;    // and by this much more, clockwise
    bool leftEdgeSeen = false; // the paper's left edge showed; else the scan's left side is the paper's
    bool topEdgeSeen = false;  // the same for the top
    double crossXMm = 0;       // the cross as printed, from the paper's corner
    double crossYMm = 0;
    double gainMm = 0;  // how much wider the patch's bars printed than drawn
    int printerDpi = 0; // the page's snapping resolution, or the one given; 0: unknown

    double printerOffsetXMm() const { return crossXMm - page.crossXMm; }
    double printerOffsetYMm() const { return crossYMm - page.crossYMm; }
};

struct CalibrationScanError : Failure {
    explicit CalibrationScanError(const QString& message) : Failure(Kind::CalibrationScan, message) {}
};

// Throws CalibrationScanError when the page's marks cannot be found or read. printerDpi > 0 replaces the
// resolution the page carries.
CalibrationMeasurement measureCalibrationScan(const QImage& scan, int printerDpi = 0);

// The options that make up for what was found, as the report's last line gives them (offsets to 0.01 mm,
// the reduction to 0.001 mm): what --save-profile keeps.
PrinterProfile proposedProfile(const CalibrationMeasurement& m);

// What was found, one finding a line; the last line holds the options that make up for it, for example
// "--offset-x -1.20 --offset-y 0.70 --bar-width-reduction 0.085 --snap-dpi 300".
QStringList calibrationReport(const CalibrationMeasurement& m);

// Reads the scan file, writes the report to standard output and returns what it found; throws
// CalibrationScanError when the file does not read or the page's marks are not found.
CalibrationMeasurement printCalibrationMeasurement(const QString& scanPath, int printerDpi);
