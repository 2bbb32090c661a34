// Spreadsheet data for labelsheet: one column of a CSV file's records (RFC 4180), read as a stream.
#include "frame/job/csv_column.h"

#include "frame/core/errors.h"
#include "frame/job/data_file.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Names are kept for this many header fields: a later one cannot be chosen by name.
constexpr qsizetype kMaxNamedColumns = 65536;

// The delimiter is decided from the records of the data's first lines, read ahead up to these bounds.
constexpr size_t kGuessLines = 50;
constexpr qsizetype kGuessCharacters = 1 << 20;

constexpr char16_t kCandidates[] = {u'\t', u';', u','}; // a tie goes to the first

// The fields of each record among `lines` with `delimiter`, by the reader's own rules: a quote opens a field
// only at its start, and a line end inside quotes belongs to the field. Blank lines are no records.
std::vector<qsizetype> fieldCounts(const std::deque<std::pair<QString, bool>>& lines, QChar delimiter) {
    std::vector<qsizetype> counts;
    qsizetype fields = 1;
    bool quoted = false, atStart = true, inRecord = false;
    for (const auto& [line, cut] : lines) {
        if (!quoted && line.isEmpty())
            continue;
        inRecord = true;
        for (qsizetype k = 0; k < line.size(); ++k) {
            const QChar c = line[k];
            if (quoted) {
                if (c == u'"' && k + 1 < line.size() && line[k + 1] == u'"')
                    ++k;
                else if (c == u'"')
                    quoted = false;
            } else if (c == delimiter) {
                ++fields;
                atStart = true;
            } else {
                quoted = c == u'"' && atStart;
                atStart = false;
            }
        }
        if (quoted)
            continue;
        counts.push_back(fields);
        fields = 1;
        atStart = true;
        inRecord = false;
    }
    if (inRecord) // a quote still open where the look ahead stopped
        counts.push_back(fields);
    return counts;
}

// The separator a spreadsheet wrote: the one of tab, semicolon and comma that splits the first records into
// the same number of fields (more than one) most often, a tie going to that order (a semicolon file's
// numbers may hold decimal commas, a comma file rarely holds semicolons; a record's own commas, as in
// "Müller, Hans", make the comma count vary). None that splits: a file of one column, where the choice
// makes no difference.
QChar guessDelimiter(const std::deque<std::pair<QString, bool>>& lines) {
    QChar best = u',';
    qsizetype bestAgreeing = 0;
    for (const char16_t candidate : kCandidates) {
        const std::vector<qsizetype> counts = fieldCounts(lines, candidate);
        std::map<qsizetype, qsizetype> often;
        for (const qsizetype n : counts)
            if (n > 1)
                ++often[n];
        qsizetype agreeing = 0;
        for (const auto& [n, times] : often)
            agreeing = std::max(agreeing, times);
        if (agreeing > bestAgreeing) {
            best = candidate;
            bestAgreeing = agreeing;
        }
    }
    return best;
}

QString fieldsCounted(qsizetype n) {
    return QStringLiteral("%1 field%2").arg(n).arg(n == 1 ? "" : "s");
}

} // namespace

CsvColumnSource::CsvColumnSource(LineSource& lines, const DataColumn& column, const QString& name)
    : lines_(lines), name_(name), delimiter_(column.delimiter), wanted_(column.number - 1) {
    if (delimiter_.isNull()) {
        // The first records read ahead, and kept for reading.
        qsizetype characters = 0;
        while (ahead_.size() < kGuessLines && characters < kGuessCharacters) {
            std::optional<QString> line = lines_.nextLine();
            if (!line)
                break;
            characters += line->size();
            ahead_.emplace_back(std::move(*line), lines_.lastLineCut());
        }
        delimiter_ = guessDelimiter(ahead_);
        guessed_ = true;
    }
    if (!column.header)
        return;
    collectAll_ = true;
    const bool read = readRecord();
    collectAll_ = false;
    if (column.name.isEmpty())
        return;
    if (!read)
        throw Error{QStringLiteral("--column %1: the data file %2 is empty, so it has no header line")
                        .arg(column.name, name_)};
    for (qsizetype k = 0; k < names_.size(); ++k)
        if (names_[k].trimmed().compare(column.name, Qt::CaseInsensitive) == 0) {
            wanted_ = k;
            return;
        }
    // The names a message shows: a header of 65,536 names, or one name of megabytes, stays one short line.
    constexpr qsizetype kShownNames = 20, kShownCharacters = 40;
    QStringList shown;
    for (qsizetype k = 0; k < std::min(names_.size(), kShownNames); ++k) {
        const QString n = names_[k].trimmed();
        shown << QStringLiteral("'%1'").arg(n.size() > kShownCharacters
                                                ? n.left(kShownCharacters) + QStringLiteral("...")
                                                : n);
    }
    if (fields_ > kShownNames)
        shown << QStringLiteral("and %1 more").arg(fields_ - kShownNames);
    throw Error{QStringLiteral("--column %1: no such column in the header line of %2 (it names %3)")
                    .arg(column.name, name_, shown.join(QStringLiteral(", ")))};
}

std::optional<QString> CsvColumnSource::takeLine() {
    std::optional<QString> line;
    bool cut = false;
    if (!ahead_.empty()) {
        line = std::move(ahead_.front().first);
        cut = ahead_.front().second;
        ahead_.pop_front();
    } else {
        line = lines_.nextLine();
        cut = line && lines_.lastLineCut();
    }
    if (line) {
        ++linesTaken_;
        cut_ = cut_ || cut;
    }
    return line;
}

void CsvColumnSource::add(qsizetype field, QChar c) {
    if (collectAll_) {
        if (field >= kMaxNamedColumns)
            return;
        if (field >= names_.size())
            names_.resize(field + 1);
        if (held_ < kMaxLineBytes) {
            names_[field] += c;
            ++held_;
        }
        return;
    }
    if (field != wanted_)
        return;
    if (value_.size() < kMaxLineBytes)
        value_ += c;
    else
        cut_ = true;
}

// The next record into value_ (or names_ for the header); false at the end of the data.
bool CsvColumnSource::readRecord() {
    value_.clear();
    cut_ = false;
    std::optional<QString> line = takeLine();
    if (!line)
        return false;
    recordLine_ = linesTaken_;
    blank_ = line->isEmpty();
    qsizetype field = 0;
    bool quoted = false, atStart = true;
    for (;;) {
        const QString& text = *line;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar c = text[k];
            if (quoted) {
                if (c != u'"')
                    add(field, c);
                else if (k + 1 < text.size() && text[k + 1] == u'"')
                    add(field, c), ++k;
                else
                    quoted = false;
            } else if (c == delimiter_) {
                ++field;
                atStart = true;
            } else if (c == u'"' && atStart) {
                quoted = true;
                atStart = false;
            } else {
                add(field, c);
                atStart = false;
            }
        }
        if (!quoted)
            break;
        // A line end inside quotes belongs to the field.
        line = takeLine();
        if (!line)
            throw RuntimeError::pathFileAccess(
                name_, QStringLiteral("line %1: a quoted field is not closed before the end of the data")
                           .arg(recordLine_));
        add(field, u'\n');
    }
    fields_ = field + 1;
    return true;
}

std::optional<QString> CsvColumnSource::nextLine() {
    if (!readRecord())
        return std::nullopt;
    return value_;
}

std::optional<QString> CsvColumnSource::missingColumn() const {
    if (blank_ || wanted_ < fields_)
        return std::nullopt;
    return QStringLiteral("no column %1: the line has %2 (delimiter %3)")
        .arg(wanted_ + 1)
        .arg(fieldsCounted(fields_),
             delimiter_ == u'\t' ? QStringLiteral("tab") : QStringLiteral("'%1'").arg(delimiter_));
}
