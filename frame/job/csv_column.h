// Spreadsheet data for labelsheet: one column of a CSV file's records (RFC 4180), read as a stream.
#pragma once

#include "frame/core/errors.h"
#include "frame/job/line_source.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

// Which field of a spreadsheet's records holds the code (RFC 4180 fields); without one, the data is one code
// a line as the programs read it.
struct DataColumn {
    int number = 0;      // from 1; 0: by name, or no column
    QString name;        // a name from the header line
    bool header = false; // the first record names the columns and prints nothing
    QChar delimiter;     // ',', ';' or '\t'; null: decided from the first records
    bool given() const { return number > 0 || !name.isEmpty(); }
};

// The records of `lines` (the data file's lines, line ends taken off) as RFC 4180 reads them: fields are
// separated by the delimiter; a field that begins with a double quote runs to the next lone quote, across
// delimiters and line ends (each kept as LF), and "" inside it is one quote. Elsewhere a quote is text, as
// is what follows a closing quote before the next delimiter. Each record gives its field in the chosen
// column; a record with fewer fields gives an empty one, which no filter accepts (missingColumn() says why).
// A field holds at most kMaxLineBytes characters: the rest is read past (lastLineCut()), so memory stays
// flat on any input, an unclosed quote included.
class CsvColumnSource final : public LineSource {
public:
    struct Error : Failure {
        explicit Error(const QString& message) : Failure(Kind::DataColumn, message) {}
    };
    // Decides the delimiter from the first records (the first 50 lines, read ahead and kept) when the column does not
    // give one, and reads the header when asked: a column name it lacks throws Error. `name` is the data
    // file as messages show it.
    CsvColumnSource(LineSource& lines, const DataColumn& column, const QString& name);
    std::optional<QString> nextLine() override;
    bool lastLineCut() const override { return cut_; }
    // The data line the last record began on, from 1: a header and line ends inside quotes take lines too.
    int64_t lastLineNumber() const { return recordLine_; }
    // Why the last record has no field in the column ("no column 3: the line has 2 fields"), or nothing.
    std::optional<QString> missingColumn() const;
    QChar delimiter() const { return delimiter_; }
    // Whether delimiter() was decided from the data rather than given.
    bool delimiterGuessed() const { return guessed_; }

private:
    std::optional<QString> takeLine();
    bool readRecord();
    void add(qsizetype field, QChar c);

    LineSource& lines_;
    QString name_;
    QChar delimiter_;
    bool guessed_ = false;
    qsizetype wanted_ = 0; // the column, from 0
    std::deque<std::pair<QString, bool>> ahead_; // lines read ahead, each with whether it was cut
    int64_t linesTaken_ = 0;
    int64_t recordLine_ = 0;
    bool collectAll_ = false; // reading the header: every field kept
    QStringList names_;
    qsizetype held_ = 0;
    QString value_;
    qsizetype fields_ = 0;
    bool blank_ = false; // the record was an empty line
    bool cut_ = false;
};
