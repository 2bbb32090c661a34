// Reading a scan of the printed calibration page: the printer's offset at the grid origin's cross, its dot
// gain from the page's known bars, and the options that make up for both.
#pragma once

#include "calibration/calibration_marks.h"
#include "frame/settings/printer_profile.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

struct CalibrationMeasurement {
    CalibrationRecord page;    // how the page was drawn, from its data strip
    double scanDpi = 0;        // from the page's own marks
    int quarterTurns = 0;      // the page lay turned by this many quarters clockwise on the scan
    double turnDegrees = 0;    // and by this much more, clockwise: the printed marks' turn
    bool leftEdgeSeen = false; // the paper's left edge showed; else the scan's left side is the paper's
    bool topEdgeSeen = false;  // the same for the top
    double crossXMm = 0;       // the cross as printed, from the paper's corner
    double crossYMm = 0;
    double gainMm = 0;     // how much wider the patch's bars printed than drawn
    double printerDpi = 0; // the page's snapping resolution, or the one given; 0: unknown

    double toneGamma = 1;  // the scanner's tone curve, undone before widths were measured
    bool gainKnown = true; // false: the page cannot tell the gain (no tone rows, or not snapped)
    QString gainUnknownWhy;
    std::optional<double> paperTurnDegrees; // the sheet's own turn on the glass, from its edges
    std::optional<double> skewDegrees;      // the printer's: the marks' turn less the paper's
    std::optional<double> scale;            // the printer's, against the scanner's resolution
    double farthestMm = 0;                  // from the cross to the page's farthest corner
    double whiteLidAmbiguityMm = 0; // half the difference between a turned sheet and a skewing printer
    double offsetUncertaintyMm = 0;
    double gainUncertaintyMm = 0;

    // What was found on the upright scan, in its pixels, for --annotate.
    struct Drawn {
        std::array<QPointF, 4> squares;
        QPointF crossPrinted, crossDrawn, corner;
        double paperTurn = 0, marksTurn = 0, pxPerMm = 1;
        QSizeF paperMm;
        bool edges = false;
    } found;

    double printerOffsetXMm() const { return crossXMm - page.crossXMm; }
    double printerOffsetYMm() const { return crossYMm - page.crossYMm; }
};

struct CalibrationScanError : Failure {
    explicit CalibrationScanError(const QString& message) : Failure(Kind::CalibrationScan, message) {}
};

// Throws CalibrationScanError when the page's marks cannot be found or read, or the paper's corner cannot
// be told. printerDpi > 0 replaces the resolution the page carries.
CalibrationMeasurement measureCalibrationScan(const QImage& scan, double printerDpi = 0);

// Why a measurement is not sure enough to act on: which part of the scan is poor and how to scan again.
std::optional<QString> doubtRefusal(const CalibrationMeasurement& m);

// The most doubt an answer may carry: beyond it the scan is refused.
inline constexpr double kMostOffsetDoubtMm = 0.2;
inline constexpr double kMostGainDoubtDots = 0.5;

// The options that make up for what was found, as the report's last line gives them (offsets to 0.01 mm,
// the reduction to 0.001 mm): what --save-profile keeps.
PrinterProfile proposedProfile(const CalibrationMeasurement& m);

// What was found, one finding a line; the last line holds the options that make up for it, for example
// "--offset-x -1.20 --offset-y 0.70 --bar-width-reduction 0.085 --snap-dpi 300".
QStringList calibrationReport(const CalibrationMeasurement& m);
