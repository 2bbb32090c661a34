// Where the print job takes its lines from: a data file read as a stream, or any other source.
#pragma once

#include <QString>
#include <optional>

class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line without its line end, or nothing at the end of the data.
    virtual std::optional<QString> nextLine() = 0;
    // Whether the line nextLine() just gave was cut to the most a line may hold (the rest was skipped).
    virtual bool lastLineCut() const { return false; }
};
