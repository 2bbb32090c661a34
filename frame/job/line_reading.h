// labelsheet's reading of data lines, and the symbology that prints what a reading accepts.
#pragma once

#include "frame/job/symbology.h"

#include <QString>
#include <functional>
#include <optional>

using LineReader = std::function<LineReading(const QString& line)>;

// A symbology whose lines are read by `reader` and whose labels are drawn by `drawing`. The job asks the
// filter; read() of the same line then gives the rest of its story without reading it again, so the notes
// and the print never disagree.
class ReadingSymbology final : public Symbology {
public:
    ReadingSymbology(LineReader reader, const Symbology& drawing)
        : reader_(std::move(reader)), drawing_(drawing) {}
    const SymbologyFacts& facts() const override { return drawing_.facts(); }
    std::optional<QString> filterLine(const QString& line) const override { return reading(line).text; }
    std::optional<QString> skipReason(const QString& line) const override {
        const LineReading& r = reading(line);
        return r.text ? std::nullopt : std::optional<QString>(r.skipReason);
    }
    QStringList textWarnings(const QString& text) const override {
        return last_.text == text ? last_.warnings : drawing_.textWarnings(text);
    }
    void composeLabel(const QString& text, LabelContext& ctx) const override {
        drawing_.composeLabel(text, ctx);
    }
    int symbolModules(const QString& text) const override { return drawing_.symbolModules(text); }
    LineReading read(const QString& line) const override { return reading(line); }

    // The reading of `line` made anew, on any thread (the reader keeps nothing).
    LineReading readAnew(const QString& line) const { return reader_(line); }
    // The reading of the next line, made ahead (ReadAheadLines): the job's questions about `line` take it.
    void prime(const QString& line, LineReading reading) const {
        last_ = std::move(reading);
        lastLine_ = line;
        read_ = true;
    }

private:
    const LineReading& reading(const QString& line) const {
        if (!read_ || line != lastLine_) {
            last_ = reader_(line);
            lastLine_ = line;
            read_ = true;
        }
        return last_;
    }

    LineReader reader_;
    const Symbology& drawing_;
    mutable LineReading last_;
    mutable QString lastLine_;
    mutable bool read_ = false;
};
