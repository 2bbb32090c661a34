// Spreadsheet columns: RFC 4180 fields (its own examples of quotes, doubled quotes, delimiters and line
// breaks inside quotes), the delimiter decided from the first records, header names, and the errors of bad
// data.
#include "frame/job/csv_column.h"
#include "frame/core/errors.h"
#include "frame/job/data_file.h"
#include "support/fixed_width_symbology.h"

#include <gtest/gtest.h>

namespace {

DataColumn columnOf(int number, const char* delimiter = nullptr, bool header = false, const char* name = "") {
    DataColumn c;
    c.number = number;
    c.name = QString::fromUtf8(name);
    c.header = header;
    if (delimiter)
        c.delimiter = QChar(char16_t(delimiter[0]));
    return c;
}

struct Read {
    QStringList values;
    QList<int64_t> lineNumbers;
    QStringList missing; // "" where the column is there
};

Read readAll(CsvColumnSource& source) {
    Read r;
    while (const std::optional<QString> value = source.nextLine()) {
        r.values << *value;
        r.lineNumbers << source.lastLineNumber();
        r.missing << source.missingColumn().value_or(QString());
    }
    return r;
}

TEST(CsvColumn, FieldsAsRfc4180ReadsThem) {
    struct Case {
        const char* name;
        QStringList lines; // as the data file gives them, line ends taken off
        DataColumn column;
        QStringList values;
        QList<int64_t> lineNumbers;
    } cases[] = {
        {"plain fields", {"a,b,c", "d,e,f"}, columnOf(2), {"b", "e"}, {1, 2}},
        {"the first column", {"a,b,c", "d,e,f"}, columnOf(1), {"a", "d"}, {1, 2}},
        {"a delimiter inside quotes", {"\"x,y\",z"}, columnOf(1), {"x,y"}, {1}},
        {"doubled quotes inside quotes", {"\"say \"\"hi\"\"\",2"}, columnOf(1), {"say \"hi\""}, {1}},
        {"an empty quoted field", {"\"\",b"}, columnOf(1), {""}, {1}},
        // A record runs on to the line that closes its quote; the next record is named by its own line.
        {"a line break inside quotes",
         {"1,\"two", "lines\",3", "4,5,6"},
         columnOf(2),
         {"two\nlines", "5"},
         {1, 3}},
        {"the field after a quoted line break",
         {"1,\"two", "lines\",3", "4,5,6"},
         columnOf(3),
         {"3", "6"},
         {1, 3}},
        {"empty fields", {",,x", "a,,"}, columnOf(2), {"", ""}, {1, 2}},
        {"spaces are data (the filters trim them)", {" a , b "}, columnOf(2), {" b "}, {1}},
        {"a quote inside a field is text", {"5\" disk,3"}, columnOf(1), {"5\" disk"}, {1}},
        {"text after a closing quote is kept", {"\"ab\"cd,e"}, columnOf(1), {"abcd"}, {1}},
        {"no data", {}, columnOf(1), {}, {}},
        // The delimiter, when not given: the one that splits the first records into the same number of
        // fields most often, quotes respected; a tie goes to tab, then semicolon, then comma.
        {"names with commas in a semicolon file",
         {"Müller, Hans, Dr.;A-100;2,50", "Schmidt, Eva;B-200;3,10"},
         columnOf(2),
         {"A-100", "B-200"},
         {1, 2}},
        {"a first record of two lines in a semicolon file",
         {"\"first line", "second, third, fourth\";A-100;x", "plain;B-200;y", "more;C-300;z"},
         columnOf(2),
         {"A-100", "B-200", "C-300"},
         {1, 3, 4}},
        {"a comma file whose texts hold semicolons",
         {"name,code", "\"a; b\",X-1", "c;d;e,X-2", "f,X-3"},
         columnOf(2, nullptr, true),
         {"X-1", "X-2", "X-3"},
         {2, 3, 4}},
        {"a blank line is no record", {"a;b", "", "c;d"}, columnOf(2), {"b", "", "d"}, {1, 2, 3}},
        {"semicolons outnumber commas", {"a;b,5;c", "d;e,6;f"}, columnOf(2), {"b,5", "e,6"}, {1, 2}},
        {"a tie goes to the semicolon", {"a;1,5"}, columnOf(2), {"1,5"}, {1}},
        {"a tab wins a tie", {"a\tb;c"}, columnOf(2), {"b;c"}, {1}},
        {"quoted commas do not count", {"\"a,b,c\";d"}, columnOf(2), {"d"}, {1}},
        {"one column: no delimiter",
         {"4006381333931", "5901234123457"},
         columnOf(1),
         {"4006381333931", "5901234123457"},
         {1, 2}},
        {"a delimiter given wins", {"a;b,c"}, columnOf(2, ","), {"c"}, {1}},
        {"a tab given", {"a;b\tc"}, columnOf(2, "\t"), {"c"}, {1}},
        // A header line names the columns and prints nothing; names match trimmed, in any case.
        {"a header by name",
         {"Name; GTIN ", "w;123", "v;456"},
         columnOf(0, nullptr, true, "gtin"),
         {"123", "456"},
         {2, 3}},
        {"a header, the column by number", {"h1,h2", "a,b"}, columnOf(2, nullptr, true), {"b"}, {2}},
        {"a quoted header across two lines",
         {"\"first", "name\",code", "a,1"},
         columnOf(0, nullptr, true, "code"),
         {"1"},
         {3}},
        {"the first of two equal names",
         {"code,code", "a,b"},
         columnOf(0, nullptr, true, "CODE"),
         {"a"},
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListLines lines(c.lines);
        CsvColumnSource source(lines, c.column, "d.csv");
        EXPECT_EQ(source.delimiterGuessed(), c.column.delimiter.isNull());
        const Read r = readAll(source);
        EXPECT_EQ(r.values, c.values);
        EXPECT_EQ(r.lineNumbers, c.lineNumbers);
    }
}

TEST(CsvColumn, ARecordWithoutTheColumnSaysSo) {
    ListLines lines({"a;b", "only", "", "\"\"", "x;y;z"});
    CsvColumnSource source(lines, columnOf(2), "d.csv");
    const Read r = readAll(source);
    EXPECT_EQ(r.values, (QStringList{"b", "", "", "", "y"}));
    EXPECT_EQ(r.missing, (QStringList{"", "no column 2: the line has 1 field (delimiter ';')",
                                      "" /* a blank line is a blank line */,
                                      "no column 2: the line has 1 field (delimiter ';')", ""}));
    ListLines tabs({"a\tb", "c"});
    CsvColumnSource tabSource(tabs, columnOf(3), "d.csv");
    EXPECT_EQ(readAll(tabSource).missing.front(), "no column 3: the line has 2 fields (delimiter tab)");
}

TEST(CsvColumn, BadDataGetsAClearError) {
    // A quote that is never closed would swallow every later record: the run fails, naming its line.
    {
        ListLines lines({"a,1", "\"b,2", "c,3"});
        CsvColumnSource source(lines, columnOf(1), "d.csv");
        EXPECT_EQ(source.nextLine(), QString("a"));
        try {
            source.nextLine();
            FAIL() << "an unclosed quote was read";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(
                e.description(),
                "Path/File access error: d.csv: line 2: a quoted field is not closed before the end of the "
                "data");
        }
    }
    struct Case {
        const char* name;
        QStringList lines;
        const char* message;
    } cases[] = {
        {"a name the header lacks",
         {"name;gtin", "a;1"},
         "--column price: no such column in the header line of d.csv (it names 'name', 'gtin')"},
        {"no header at all", {}, "--column price: the data file d.csv is empty, so it has no header line"},
        // A message stays one short line: 20 names at most, each cut at 40 characters.
        {"a header of 100,000 names",
         {QStringList(100000, "c").join(","), "1"},
         "--column price: no such column in the header line of d.csv (it names 'c', 'c', 'c', 'c', 'c', 'c', "
         "'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', and 99980 more)"},
        {"a name of a megabyte",
         {"name," + QString(1 << 20, 'x'), "a,1"},
         "--column price: no such column in the header line of d.csv (it names 'name', "
         "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListLines lines(c.lines);
        try {
            CsvColumnSource source(lines, columnOf(0, nullptr, true, "price"), "d.csv");
            FAIL() << "no error";
        } catch (const CsvColumnSource::Error& e) {
            EXPECT_EQ(e.message, QString::fromUtf8(c.message));
        }
    }
}

// A quoted field may run on for ever: it is cut at the most a line may hold, the rest read past, and the
// next record is whole.
TEST(CsvColumn, AFieldIsCutAtTheLineLimit) {
    const QString half(kMaxLineBytes / 2 + 10, u'x');
    ListLines lines({"\"" + half, half, half + "\",b", "next,c"});
    CsvColumnSource source(lines, columnOf(1), "d.csv");
    const std::optional<QString> first = source.nextLine();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), kMaxLineBytes);
    EXPECT_TRUE(source.lastLineCut());
    EXPECT_EQ(source.nextLine(), QString("next"));
    EXPECT_FALSE(source.lastLineCut());
    EXPECT_EQ(source.lastLineNumber(), 4);
}

} // namespace
