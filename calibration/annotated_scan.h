// What --measure-calibration found, drawn over the scan: the marks it used, the paper's edges or the corner
// it assumed, the cross where it was drawn and where it printed, and the turns.
#pragma once

#include "calibration/calibration_scan.h"

#include <QImage>
#include <QString>

// The upright scan in colour with the findings drawn over it.
QImage annotatedScan(const QImage& scan, const CalibrationMeasurement& m);

// Writes annotatedScan to a PNG file; throws CalibrationScanError when it cannot.
void writeAnnotatedScan(const QImage& scan, const CalibrationMeasurement& m, const QString& path);
