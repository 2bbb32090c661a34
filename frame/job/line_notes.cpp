// The notes of a data line.
#include "frame/job/line_notes.h"

std::vector<LineNote> notesForLine(const Symbology& symbology, int64_t lineNumber, const QString& line,
                                   const std::optional<QString>& text) {
    return notesForLine(symbology.read(line), lineNumber, line, text);
}

std::vector<LineNote> notesForLine(const LineReading& r, int64_t lineNumber, const QString& line,
                                   const std::optional<QString>& text) {
    std::vector<LineNote> notes;
    if (!text) {
        notes.push_back(
            {lineNumber, line, r.text ? QStringLiteral("skipped") : r.skipReason, false, r.blank});
        return notes;
    }
    for (const QString& warning : r.warnings)
        notes.push_back({lineNumber, line, warning, true});
    for (const QString& remark : r.remarks)
        notes.push_back({lineNumber, line, remark, true, false, true});
    return notes;
}
