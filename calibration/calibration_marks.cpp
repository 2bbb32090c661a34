// The calibration page's measurement marks: positions on the page and the data strip's bits.
#include "calibration/calibration_marks.h"

#include "frame/job/draw_modules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace calibration_marks {

namespace {

// The record's first four bits, a version as well: the first held the resolution in whole dpi.
constexpr unsigned kMagicWholeDpi = 0xA, kMagic = 0xB;
// The first version: 18-bit positions and 16-bit offsets; since, positions of 16 bits from 0 (the cross is
// on the page) and offsets of 15, so that the marks' moves fit.
constexpr int kWholeDpiPositionBits = 18, kWholeDpiOffsetBits = 16, kWholeDpiBits = 13;
constexpr int kPositionBits = 16, kOffsetBits = 15, kDpiBits = 16, kDropBits = 4, kLiftBits = 2, kCrcBits = 8;
constexpr int kPayloadBits = kStripBits - kCrcBits;
static_assert(4 + 2 * kPositionBits + 2 * kOffsetBits + kDpiBits + kDropBits + kLiftBits == kPayloadBits,
              "the record fills the strip");

// Hundredths of a millimetre in `bits` bits, two's complement; clamped to what they hold.
int64_t hundredths(double mm, int bits) {
    const int64_t limit = (int64_t(1) << (bits - 1)) - 1;
    return std::clamp<int64_t>(std::llround(mm * 100), -limit, limit);
}

struct BitWriter {
    std::array<bool, kStripBits> bits{};
    int at = 0;
    void put(int64_t value, int count) {
        for (int k = count - 1; k >= 0; --k)
            bits[size_t(at++)] = (uint64_t(value) >> k) & 1;
    }
};

struct BitReader {
    const std::array<bool, kStripBits>& bits;
    int at = 0;
    uint64_t take(int count) {
        uint64_t v = 0;
        for (int k = 0; k < count; ++k)
            v = v << 1 | uint64_t(bits[size_t(at++)]);
        return v;
    }
    int64_t takeSigned(int count) {
        const uint64_t v = take(count);
        return v >= (uint64_t(1) << (count - 1)) ? int64_t(v) - (int64_t(1) << count) : int64_t(v);
    }
};

// CRC-8 (polynomial x^8 + x^2 + x + 1) of the payload bits, so a misread cell is noticed.
unsigned crc8(const std::array<bool, kStripBits>& bits) {
    unsigned crc = 0;
    for (int k = 0; k < kPayloadBits; ++k) {
        const bool top = ((crc >> 7) & 1) != unsigned(bits[size_t(k)]);
        crc = (crc << 1) & 0xFF;
        if (top)
            crc ^= 0x07;
    }
    return crc;
}

} // namespace

bool pageHasMarks(QSizeF pageMm) {
    return pageMm.width() >= kMinPageMm && pageMm.height() >= kMinPageMm;
}

std::array<QPointF, 4> fiducialCentres(QSizeF pageMm) {
    const double right = pageMm.width() - kFiducialNearMm, bottom = pageMm.height() - kFiducialNearMm;
    return {QPointF(right, kFiducialNearMm), QPointF(kFiducialNearMm, bottom),
            QPointF(kScaleSquareXMm, bottom), QPointF(right, bottom)};
}

double bandTopMm(QSizeF pageMm) {
    return pageMm.height() - kFiducialNearMm - kBandHeightMm / 2;
}

QPointF stripCell(QSizeF pageMm, int bit) {
    return {kStripLeftMm + (bit % kStripColumns + 0.5) * kStripPitchMm,
            bandTopMm(pageMm) + (bit / kStripColumns + 0.5) * kStripPitchMm};
}

Patch patch(const CalibrationRecord& record) {
    const double wide = record.twoRowPatch ? kPatchWideBarMm : 0;
    const double dpi = record.snapDpi;
    if (dpi <= 0)
        return {kPatchLeftMm, kPatchBarMm, kPatchPitchMm, wide};
    return {nextDotEdgeMm(kPatchLeftMm, dpi), snappedModuleWidthMm(kPatchBarMm, dpi),
            snappedModuleWidthMm(kPatchPitchMm, dpi), wide > 0 ? snappedModuleWidthMm(wide, dpi) : 0};
}

std::array<bool, kStripBits> encode(const CalibrationRecord& r) {
    BitWriter w;
    w.put(kMagic, 4);
    const int64_t most = (int64_t(1) << kPositionBits) - 1;
    w.put(std::clamp<int64_t>(std::llround(r.crossXMm * 100), 0, most), kPositionBits);
    w.put(std::clamp<int64_t>(std::llround(r.crossYMm * 100), 0, most), kPositionBits);
    w.put(hundredths(r.offsetXMm, kOffsetBits), kOffsetBits);
    w.put(hundredths(r.offsetYMm, kOffsetBits), kOffsetBits);
    w.put(std::clamp<int64_t>(std::llround(r.snapDpi * 10), 0, (1 << kDpiBits) - 1), kDpiBits);
    w.put(std::clamp<int64_t>(std::llround(r.dropMm / kMarksStepMm), 0, kMostDropSteps), kDropBits);
    w.put(std::clamp<int64_t>(std::llround(r.liftMm / kMarksStepMm), 0, kMostLiftSteps), kLiftBits);
    w.at = kPayloadBits;
    w.put(crc8(w.bits), kCrcBits);
    return w.bits;
}

std::optional<CalibrationRecord> decode(const std::array<bool, kStripBits>& bits) {
    BitReader r{bits};
    const uint64_t magic = r.take(4);
    if (magic != kMagic && magic != kMagicWholeDpi)
        return std::nullopt;
    CalibrationRecord record;
    if (magic == kMagicWholeDpi) {
        record.twoRowPatch = false;
        record.crossXMm = double(r.takeSigned(kWholeDpiPositionBits)) / 100;
        record.crossYMm = double(r.takeSigned(kWholeDpiPositionBits)) / 100;
        record.offsetXMm = double(r.takeSigned(kWholeDpiOffsetBits)) / 100;
        record.offsetYMm = double(r.takeSigned(kWholeDpiOffsetBits)) / 100;
        record.snapDpi = double(r.take(kWholeDpiBits));
    } else {
        record.crossXMm = double(r.take(kPositionBits)) / 100;
        record.crossYMm = double(r.take(kPositionBits)) / 100;
        record.offsetXMm = double(r.takeSigned(kOffsetBits)) / 100;
        record.offsetYMm = double(r.takeSigned(kOffsetBits)) / 100;
        record.snapDpi = double(r.take(kDpiBits)) / 10;
        record.dropMm = double(r.take(kDropBits)) * kMarksStepMm;
        record.liftMm = double(r.take(kLiftBits)) * kMarksStepMm;
    }
    r.at = kPayloadBits;
    if (r.take(kCrcBits) != crc8(bits))
        return std::nullopt;
    return record;
}

} // namespace calibration_marks
