// Spreadsheet data for labelsheet: one column of a CSV file's records (RFC 4180), read as a stream.
#include "frame/job/csv_column.h"

#include "frame/core/errors.h"
#include "frame/job/data_file.h"

namespace {

// Names are kept for this many header fields: a later one cannot be chosen by name.
constexpr qsizetype kMaxNamedColumns = 65536;

// The separator a spreadsheet wrote: the one of tab, semicolon and comma found most often outside quotes in
// the first line, a tie going to that order (a semicolon file's numbers may hold decimal commas, a comma
// file rarely holds semicolons). None at all: a file of one column, where the choice makes no difference.
QChar guessDelimiter(const QString& line) {
    qsizetype tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            tabs += c == u'\t', semicolons += c == u';', commas += c == u',';
    }
    if (tabs >= semicolons && tabs >= commas && tabs > 0)
        return u'\t';
    if (semicolons >= commas && semicolons > 0)
        return u';';
    return u',';
}

QString fieldsCounted(qsizetype n) {
    return QStringLiteral("%1 field%2").arg(n).arg(n == 1 ? "" : "s");
}

} // namespace

CsvColumnSource::CsvColumnSource(LineSource& lines, const DataColumn& column, const QString& name)
    : lines_(lines), name_(name), delimiter_(column.delimiter), wanted_(column.number - 1) {
    if (delimiter_.isNull()) {
        pending_ = lines_.nextLine();
        delimiter_ = guessDelimiter(pending_.value_or(QString()));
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
    QStringList shown;
    for (const QString& n : names_)
        shown << QStringLiteral("'%1'").arg(n.trimmed());
    throw Error{QStringLiteral("--column %1: no such column in the header line of %2 (it names %3)")
                    .arg(column.name, name_, shown.join(QStringLiteral(", ")))};
}

std::optional<QString> CsvColumnSource::takeLine() {
    std::optional<QString> line;
    if (pending_) {
        line = std::move(pending_);
        pending_.reset();
    } else {
        line = lines_.nextLine();
    }
    if (line) {
        ++linesTaken_;
        cut_ = cut_ || lines_.lastLineCut();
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
