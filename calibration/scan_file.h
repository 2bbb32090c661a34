// The measuring of a calibration scan as a run does it: the file read, what was found drawn when asked for,
// the report written.
#pragma once

#include "calibration/calibration_scan.h"

#include <QString>

// Reads the scan file, writes the report to standard output and returns what it found; throws
// CalibrationScanError when the file does not read, the page's marks are not found or the answer is not
// sure enough (then nothing is written to standard output).
// With annotatePath, also draws what was found over the scan into that PNG file.
CalibrationMeasurement printCalibrationMeasurement(const QString& scanPath, double printerDpi,
                                                   const QString& annotatePath = {});
