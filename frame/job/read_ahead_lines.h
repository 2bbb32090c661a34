// A data file's lines read, and read by labelsheet's reading, on threads of their own ahead of the job.
#pragma once

#include "frame/job/line_reading.h"
#include "frame/job/line_source.h"

#include <memory>

// The job gets the lines in order, each with its reading already made (ReadingSymbology::prime), as if it had
// read them itself; an error of the source comes where it came. For a source that never blocks for long
// (a regular file): the destructor waits for the line being read.
class ReadAheadLines final : public LineSource {
public:
    ReadAheadLines(LineSource& lines, const ReadingSymbology& reading);
    ~ReadAheadLines() override;
    std::optional<QString> nextLine() override;
    bool lastLineCut() const override;

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};
