// Fuzzes labelsheet's spreadsheet reader by a round trip: records of any fields, written out as RFC 4180
// says (a field with the delimiter, a quote or a line break in double quotes, its quotes doubled; others
// quoted or not), must read back field for field, each named by the line it begins on. With the delimiter
// left to the reader's guess: records that all have the same number of fields, none holding a tab, a
// semicolon or a comma, are read with the delimiter they were written with; any guess reads exactly as the
// same delimiter given does, so reading ahead for the guess changes nothing.
#include "frame/job/csv_column.h"
#include "frame/core/errors.h"
#include "support/fixed_width_symbology.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "csv column: %s\n", what);
        std::abort();
    }
}

QString written(const QString& field, QChar delimiter, bool quoteAnyway) {
    const bool needed = field.contains(delimiter) || field.contains(u'"') || field.contains(u'\n');
    if (!needed && !quoteAnyway)
        return field;
    QString out = field;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

// Everything one reading of a file gives: its records (field, first line, missing column) up to the
// failure that ended it, if any. A wrong delimiter may leave a quote unclosed.
struct Reading {
    std::vector<std::tuple<QString, int64_t, std::optional<QString>>> records;
    QString failure;
};

template <typename Opened>
void read(LineSource& lines, const DataColumn& column, Opened opened, std::optional<Reading>& out) {
    out.emplace();
    try {
        CsvColumnSource source(lines, column, QStringLiteral("fuzz.csv"));
        opened(source);
        while (const std::optional<QString> value = source.nextLine())
            out->records.emplace_back(*value, source.lastLineNumber(), source.missingColumn());
    } catch (const Failure& e) { // the reader's own errors are failures too
        out->failure = e.message;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte: the column (1 to 4), the delimiter, whether a header line comes first.
    DataColumn column;
    column.number = 1 + (data[0] & 3);
    const QChar delimiters[] = {u',', u';', u'\t', u','};
    column.delimiter = delimiters[(data[0] >> 2) & 3];
    column.header = data[0] & 0x10;
    const bool guess = data[0] & 0x20;
    // The rest: records split at 0x1E, fields at 0x1F; a CR becomes LF, as the data file ends lines at
    // either.
    std::vector<QStringList> records(1, QStringList{QString()});
    for (size_t k = 1; k < size; ++k) {
        const auto b = char16_t(data[k]);
        if (b == 0x1E)
            records.push_back(QStringList{QString()});
        else if (b == 0x1F)
            records.back() << QString();
        else
            records.back().back() += QChar(b == u'\r' ? u'\n' : b);
    }

    QString text;
    std::vector<QString> expected;
    std::vector<int64_t> firstLines;
    std::vector<bool> missing; // no such column; an empty line is a blank line, not a missing column
    int64_t line = 1;
    int64_t firstRecordLines = 0;
    for (size_t r = 0; r < records.size(); ++r) {
        QStringList fields;
        for (const QString& f : records[r])
            fields << written(f, column.delimiter, (f.size() + r) % 3 == 0);
        const QString record = fields.join(column.delimiter);
        if (r > 0)
            text += u'\n';
        text += record;
        if (!(column.header && r == 0)) {
            expected.push_back(column.number <= records[r].size() ? records[r][column.number - 1]
                                                                  : QString());
            firstLines.push_back(line);
            missing.push_back(column.number > records[r].size() && !record.isEmpty());
        }
        line += record.count(u'\n') + 1;
        if (r == 0)
            firstRecordLines = line - 1;
    }

    const QStringList split = text.split(u'\n');
    if (guess) {
        DataColumn guessed = column;
        guessed.delimiter = QChar();
        ListLines lines(split);
        std::optional<Reading> byGuess;
        QChar d;
        read(lines, guessed, [&](const CsvColumnSource& source) {
            require(source.delimiterGuessed(), "a guess not said to be one");
            d = source.delimiter();
        }, byGuess);
        if (d.isNull())
            return 0; // the guess itself read to an unclosed quote: nothing was decided
        require(d == u',' || d == u';' || d == u'\t', "a delimiter not among tab, semicolon and comma");
        // One reading: the same records, line numbers and missing columns, or the same failure, as with
        // that delimiter given.
        DataColumn given = column;
        given.delimiter = d;
        ListLines again(split);
        std::optional<Reading> byGiven;
        read(again, given, [](const CsvColumnSource&) {}, byGiven);
        require(byGuess->records == byGiven->records, "the guess reads other records than its delimiter given");
        require(byGuess->failure == byGiven->failure, "the guess fails otherwise than its delimiter given");
        // Records that can only be read one way.
        bool uniform = true, plain = true;
        for (const QStringList& record : records) {
            uniform = uniform && record.size() == records.front().size() && record.size() > 1;
            for (const QString& f : record)
                plain = plain && !f.contains(u',') && !f.contains(u';') && !f.contains(u'\t');
        }
        // The reader looks 50 lines ahead: a first record longer than that shows it no whole record.
        if (!uniform || !plain || firstRecordLines > 50)
            return 0;
        require(d == column.delimiter, "a plain file of the same number of fields a record misread");
    }
    ListLines lines(split);
    CsvColumnSource source(lines, column, QStringLiteral("fuzz.csv"));
    size_t n = 0;
    while (const std::optional<QString> value = source.nextLine()) {
        require(n < expected.size(), "more records than were written");
        require(*value == expected[n], "a field differs from the one written");
        require(source.lastLineNumber() == firstLines[n], "a record named by another line");
        require(!source.lastLineCut(), "a short field cut");
        require(source.missingColumn().has_value() == missing[n], "a missing column misjudged");
        ++n;
    }
    require(n == expected.size(), "fewer records than were written");
    return 0;
}
