// Fuzzes the settings line reader of both programs: whatever it makes of any bytes is a record that the
// writer writes as one line and the reader reads back unchanged, bit for bit.
#include "frame/settings/settings.h"

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "settings line: %s\n", what);
        std::abort();
    }
}

// operator== calls 0 and -0 equal; a round trip must keep the sign too.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameRecord(const Module1::SettingsRecord& a, const Module1::SettingsRecord& b) {
    return a.LabelsPerRow == b.LabelsPerRow && a.TotalRows == b.TotalRows &&
           sameBits(a.TopMargin, b.TopMargin) && sameBits(a.LeftMargin, b.LeftMargin) &&
           sameBits(a.HorizontalSpace, b.HorizontalSpace) && sameBits(a.VerticalSpace, b.VerticalSpace) &&
           a.DataFile == b.DataFile && sameBits(a.LineThickness, b.LineThickness);
}

void checkProfile(const QByteArray& content, bool hasLineThickness) {
    Module1::SettingsRecord record;
    Module1::parseSettingsLine(content, hasLineThickness, record);
    for (float v : {record.TopMargin, record.LeftMargin, record.HorizontalSpace, record.VerticalSpace,
                    record.LineThickness})
        require(std::isfinite(v), "a non-finite number was read");
    // The file is one line: no value read from it may hold a line end.
    require(!record.DataFile.contains(u'\r') && !record.DataFile.contains(u'\n'),
            "a line end inside DataFile");
    if (!hasLineThickness)
        require(sameBits(record.LineThickness, Module1::kLineThicknessFloor), "quarnel read a LineThickness");

    const QByteArray line = Module1::formatSettingsLine(record, hasLineThickness);
    require(line.endsWith("\r\n"), "the written line does not end in CR LF");
    require(line.count('\r') == 1 && line.count('\n') == 1, "the written line is not one line");

    Module1::SettingsRecord again;
    Module1::parseSettingsLine(line, hasLineThickness, again);
    require(sameRecord(record, again), "writing and reading again changed the record");
    require(Module1::formatSettingsLine(again, hasLineThickness) == line, "the written line is not stable");
}

// Every finite float the writer writes reads back to the same bits.
void checkFloat(const uint8_t* data, size_t size) {
    if (size < sizeof(float))
        return;
    float value;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value))
        return;
    const QByteArray text = Module1::formatFloat(value);
    require(!text.contains(',') && !text.contains(' '), "a float was written with a comma or a blank");
    const auto back = Module1::parseFloat(text);
    require(back && sameBits(*back, value), "a written float does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A deep copy: QByteArray::fromRawData would hide reads past the end behind its own terminator.
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    checkProfile(content, true);
    checkProfile(content, false);
    checkFloat(data, size);
    // The number readers alone, on the same bytes: no crash, nothing non-finite.
    if (const auto f = Module1::parseFloat(content))
        require(std::isfinite(*f), "parseFloat accepted a non-finite number");
    (void)Module1::parseInt16(content);
    return 0;
}
