// The calibration page's measurement marks: where they lie on the page, and the data strip that tells a scan
// of the page how it was drawn. Shared by the page and by the measurement of its scan.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <array>
#include <optional>
#include <vector>

// What the page was drawn with, as its data strip carries it.
struct CalibrationRecord {
    double crossXMm = 0, crossYMm = 0;   // the cross's centre as drawn, offsets included
    double offsetXMm = 0, offsetYMm = 0; // the offsets the page was drawn with
    double snapDpi = 0;                  // the printer resolution the page was snapped to; 0: none
    // Pages of the first version carry a whole resolution and one row of patch bars; later ones a tenth of a
    // dpi and the patch's two rows, whose difference measures the scanner's tone.
    bool twoRowPatch = true;
    // Where the cross and the ladder left no room at their usual places: the bottom row (with the strip and
    // the patch) raised, the top right square lowered, both in steps of kMarksStepMm.
    double liftMm = 0, dropMm = 0;
};

namespace calibration_marks {

// Solid squares near three corners of the page, and a fourth at a known distance right of the bottom left
// one: their centres give a scan's scale and turn. Nothing else on the page is a filled square this large.
inline constexpr double kFiducialSideMm = 5;
inline constexpr double kFiducialInsetMm = 10; // from the page edges to the square
inline constexpr double kFiducialNearMm = kFiducialInsetMm + kFiducialSideMm / 2;
inline constexpr double kScaleSquareXMm = 80.5; // centre of the fourth square, in the bottom row
// A page too small for the marks beside each other gets none.
inline constexpr double kMinPageMm = 100;
// The marks move by this much when the page's own drawing covers their place: up to 3 steps up for the
// bottom row and 15 down for the top right square.
inline constexpr double kMarksStepMm = 10;
inline constexpr int kMostLiftSteps = 3, kMostDropSteps = 15;

// The cross at the grid origin: thick enough to find at 150 dpi after blur.
inline constexpr double kCrossArmMm = 6;
inline constexpr double kCrossWidthMm = 0.5;

// The data strip: kStripColumns x kStripRows cells, black for a set bit, centred on the bottom squares' row.
// The cells stand apart by their own width, so no run of set bits looks like a square even widened by
// ink and blur.
inline constexpr int kStripColumns = 16;
inline constexpr int kStripRows = 6;
inline constexpr int kStripBits = kStripColumns * kStripRows;
inline constexpr double kStripPitchMm = 1.8;
inline constexpr double kStripCellMm = 0.9;
inline constexpr double kStripLeftMm = 20;
inline constexpr double kBandHeightMm = kStripRows * kStripPitchMm;

// The gain patch: bars of a known width at a known pitch, right of the strip, as tall as the band. Its upper
// half has narrow bars, its lower half wide ones at the same pitch: a printer widens both by the same
// amount, so the difference of their darkness is known whatever the gain, and tells the scanner's tone.
inline constexpr double kPatchLeftMm = 52;
inline constexpr double kPatchBarMm = 0.5;
inline constexpr double kPatchWideBarMm = 1.0;
inline constexpr double kPatchPitchMm = 1.5;
inline constexpr int kPatchBars = 10;

bool pageHasMarks(QSizeF pageMm);
// Top right, bottom left, the scale square, bottom right.
std::array<QPointF, 4> fiducialCentres(QSizeF pageMm);
double bandTopMm(QSizeF pageMm);
// The centre of the strip's cell for bit k.
QPointF stripCell(QSizeF pageMm, int bit);

// The patch's bars as drawn: on the dot grid when the page is snapped. wideBarMm is 0 on a page of the
// first version.
struct Patch {
    double leftMm, barMm, pitchMm, wideBarMm;
};
Patch patch(const CalibrationRecord& record);

std::array<bool, kStripBits> encode(const CalibrationRecord& record);
// Nothing when the bits are not a record (a damaged strip, or no strip at all).
std::optional<CalibrationRecord> decode(const std::array<bool, kStripBits>& bits);

} // namespace calibration_marks
