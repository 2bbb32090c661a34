// What labelsheet makes of one data line, and the symbology that prints what a reading accepts.
#pragma once

#include "frame/job/symbology.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One data line as labelsheet judges it: the text to print, or why the line is skipped; what will not scan
// on an accepted line; and the spreadsheet leftovers taken off before it was judged.
struct LineReading {
    std::optional<QString> text;
    QString skipReason;   // when there is no text
    bool blank = false;   // skipped for holding nothing to print (an empty line, spaces only)
    QStringList warnings; // printed all the same, and will not scan as meant
    QStringList remarks;  // printed and sound, but read one way of two (said, never a defect)
    bool textMarkRemoved = false;    // a leading ' (a spreadsheet's mark for a number kept as text)
    bool groupSpacesRemoved = false; // spaces between the digit groups printed under the bars
};

using LineReader = std::function<LineReading(const QString& line)>;

// A symbology whose lines are read by `reader` and whose labels are drawn by `drawing`. The job asks the
// filter; lastReading() then tells the rest of that line's story, so the notes and the print never disagree.
class ReadingSymbology final : public Symbology {
public:
    ReadingSymbology(LineReader reader, const Symbology& drawing)
        : reader_(std::move(reader)), drawing_(drawing) {}
    std::optional<QString> filterLine(const QString& line) const override {
        last_ = reader_(line);
        return last_.text;
    }
    void composeLabel(const QString& text, LabelContext& ctx) const override {
        drawing_.composeLabel(text, ctx);
    }
    const LineReading& lastReading() const { return last_; }

private:
    LineReader reader_;
    const Symbology& drawing_;
    mutable LineReading last_;
};
