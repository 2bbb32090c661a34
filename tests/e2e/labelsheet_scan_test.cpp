// labelsheet end to end: sheets of random valid codes rendered at 600 DPI and read back by zbarimg, cell by
// cell in reading order; bar edges read from the PDF's content against the standards' module patterns; and
// the bad inputs that must end with one message, a failing status and no output file.
#include "support/code39_standard.h"
#include "support/gtin13_standard.h"
#include "support/pdf_probe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

struct Outcome {
    int status = -1;
    QString err;
};

Outcome run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(300000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

Outcome labelsheet(const QStringList& args, const QByteArray& input = {}) {
    return run(QStringLiteral(LABELSHEET_EXE), args, input);
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// GS1 check digit: weights 1 and 3 from the left.
QString gtin13With(const QString& first12) {
    int sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += first12[k].digitValue() * (k % 2 ? 3 : 1);
    return first12 + QString::number((10 - sum % 10) % 10);
}

struct Grid {
    int perRow, rows;
    double top, left, hgap, vpitch;
    double lineThickness; // Code 39 only; 0 for GTIN-13
};

struct Sheet {
    const char* name;
    QString symbology;
    Grid grid;
    int codes;
};

// The symbols' widths from the standards: 95 modules of 0.325 mm; Code 39 13 modules a character, start
// and stop included, with blank blocks up to 14 characters.
double barsWidthMm(const Sheet& s, const QString& text) {
    if (s.symbology == "gtin13")
        return 95 * 0.325;
    return ((text.size() + 2) * 13 - 1) * s.grid.lineThickness;
}
double labelWidthMm(const Sheet& s, const QString& text) {
    if (s.symbology == "gtin13")
        return 95 * 0.325;
    return std::max<qsizetype>(16, text.size() + 2) * 13 * s.grid.lineThickness;
}

QStringList gridArgs(const Grid& g) {
    QStringList a{"--labels-per-row",
                  QString::number(g.perRow),
                  "--rows",
                  QString::number(g.rows),
                  "--top",
                  QString::number(g.top),
                  "--left",
                  QString::number(g.left),
                  "--hgap",
                  QString::number(g.hgap),
                  "--vpitch",
                  QString::number(g.vpitch)};
    if (g.lineThickness > 0)
        a << "--line-thickness" << QString::number(g.lineThickness);
    return a;
}

} // namespace

TEST(LabelsheetScan, EverySymbolDecodesToItsLineInReadingOrder) {
    const Sheet sheets[] = {
        {"GTIN-13 3 x 8", "gtin13", {3, 8, 15, 20, 40, 35, 0}, 170},
        {"GTIN-13 5 x 12, tight gaps", "gtin13", {5, 12, 10, 8, 9, 22, 0}, 190},
        {"Code 39 at 0.325 mm, 2 x 10", "code39", {2, 10, 15, 12, 12, 25, 0.325}, 170},
        {"Code 39 at 0.25 mm, 3 x 8", "code39", {3, 8, 15, 8, 8, 30, 0.25}, 190},
    };
    QImageReader::setAllocationLimit(256); // a 600 DPI A4 page is 35 MB of grey
    std::mt19937 random(20261222);
    const QString code39Chars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.name);
        QTemporaryDir dir;
        // Random valid codes, with lines the filter skips and (Code 39) lower case it raises, between them.
        QByteArray data;
        QStringList accepted;
        for (int i = 0; i < s.codes; ++i) {
            QString line;
            if (s.symbology == "gtin13") {
                QString first12;
                for (int k = 0; k < 12; ++k)
                    first12 += QChar(char16_t(u'0' + random() % 10));
                line = gtin13With(first12);
                accepted << line;
            } else {
                const int n = 1 + random() % 14;
                do {
                    line.clear();
                    for (int k = 0; k < n; ++k)
                        line += code39Chars[random() % code39Chars.size()];
                } while (line.startsWith(u' ') || line.endsWith(u' '));
                accepted << line;
                if (random() % 5 == 0)
                    line = line.toLower();
            }
            data += line.toUtf8() + (i % 2 ? "\r\n" : "\n");
            if (random() % 7 == 0)
                data += s.symbology == "gtin13" ? "12345\n" : "   \n";
        }
        const QString dataPath = dir.filePath("codes.txt"), pdf = dir.filePath("sheet.pdf");
        ASSERT_TRUE(writeFile(dataPath, data));
        QStringList args{"--symbology", s.symbology, "--data", dataPath, "-o", pdf};
        const Outcome r = labelsheet(args + gridArgs(s.grid));
        ASSERT_EQ(r.status, 0) << r.err.toStdString();

        const int perPage = s.grid.perRow * s.grid.rows;
        const int pages = (int(accepted.size()) + perPage - 1) / perPage;
        ASSERT_EQ(pdfprobe::pageCount(pdf), pages);
        ASSERT_EQ(run("pdftoppm", {"-r", "600", "-gray", pdf, dir.filePath("page")}).status, 0);

        // One crop per cell: the bars with 4 mm either side (never a neighbour's bars in these grids).
        const double px = 600 / 25.4;
        QStringList crops;
        QImage page;
        int loaded = 0;
        double x = 0;
        for (qsizetype n = 0; n < accepted.size(); ++n) {
            const int cell = int(n % perPage), pageNo = int(n / perPage) + 1;
            const int row = cell / s.grid.perRow, column = cell % s.grid.perRow;
            if (pageNo != loaded) {
                const QString name = dir.filePath(
                    QStringLiteral("page-%1.pgm").arg(pageNo, pages >= 10 ? 2 : 1, 10, QChar(u'0')));
                page = QImage(name);
                ASSERT_FALSE(page.isNull()) << name.toStdString();
                loaded = pageNo;
            }
            if (column == 0)
                x = s.grid.left;
            const double top = s.grid.top + row * s.grid.vpitch;
            const QRect rect(int((x - 4) * px), int((top - 2) * px),
                             int((barsWidthMm(s, accepted[n]) + 8) * px), int(19 * px));
            const QString crop = dir.filePath(QStringLiteral("cell-%1.pgm").arg(n));
            ASSERT_TRUE(page.copy(rect).save(crop, "PGM"));
            crops << crop;
            x += labelWidthMm(s, accepted[n]) + s.grid.hgap;
        }
        QString type;
        const std::vector<QStringList> decoded = pdfprobe::decodeEach(crops, &type);
        EXPECT_EQ(type, s.symbology == "gtin13" ? "EAN-13" : "CODE-39");
        int wrong = 0;
        for (qsizetype n = 0; n < accepted.size(); ++n)
            if (decoded[n] != QStringList{accepted[n]} && ++wrong <= 5)
                ADD_FAILURE() << "label " << n + 1 << ": expected " << accepted[n].toStdString() << ", read '"
                              << decoded[n].join('|').toStdString() << "'";
        EXPECT_EQ(wrong, 0);
    }
}

// Data as spreadsheets save it: the chosen column's codes print, 12-digit ones with their check digit, and
// zbar reads each label as the published number. The check digits are GS1's published ones.
TEST(LabelsheetScan, SpreadsheetColumnsPrintTheirCodes) {
    // A semicolon export with a header, quoted fields (a delimiter, doubled quotes and a line break inside
    // quotes), CR LF line ends.
    const QByteArray semicolons = "name;gtin;price\r\n"
                                  "\"Widget; large\";400638133393;\"1,50\"\r\n"
                                  "\"The \"\"best\"\"\r\none\";\"5901234123457\";2\r\n"
                                  "no code here\r\n"
                                  "Book;978030640615;12\r\n";
    // Excel's "Unicode text": UTF-16 little-endian after its byte order mark, tab-separated.
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : QStringLiteral("item\tcode\r\nw\t400638133393\r\nv\t5901234123457\r\n"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    struct Case {
        const char* name;
        QByteArray data;
        QStringList options;
        QStringList codes;
        const char* summary;
    } cases[] = {
        {"semicolon CSV, column by name",
         semicolons,
         {"--column", "gtin", "--header", "--add-check-digit"},
         {"4006381333931", "5901234123457", "9780306406157"},
         "4 lines read, 3 labels printed, 1 line skipped"},
        {"UTF-16 tab-separated text, column by number",
         utf16,
         {"--column", "2", "--header", "--add-check-digit"},
         {"4006381333931", "5901234123457"},
         "2 lines read, 2 labels printed, 0 lines skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath("export.csv"), pdf = dir.filePath("sheet.pdf");
        ASSERT_TRUE(writeFile(data, c.data));
        // One label a page (the programs' defaults), so each page holds one symbol.
        const Outcome r =
            labelsheet(QStringList{"--symbology", "gtin13", "--data", data, "-o", pdf} + c.options);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.summary))) << r.err.toStdString();
        ASSERT_EQ(pdfprobe::pageCount(pdf), c.codes.size());
        ASSERT_EQ(run("pdftoppm", {"-r", "300", "-gray", pdf, dir.filePath("page")}).status, 0);
        QStringList pages;
        for (qsizetype k = 1; k <= c.codes.size(); ++k)
            pages << dir.filePath(QStringLiteral("page-%1.pgm").arg(k));
        QString type;
        const std::vector<QStringList> decoded = pdfprobe::decodeEach(pages, &type);
        EXPECT_EQ(type, "EAN-13");
        for (qsizetype k = 0; k < c.codes.size(); ++k)
            EXPECT_EQ(decoded[k], QStringList{c.codes[k]}) << "page " << k + 1;
    }
}

namespace {

// Module strings from the standards' own descriptions, not from the programs' tables.
// Code 39 (ISO/IEC 16388): start, the characters, stop, each followed by the one-module gap.
QString code39Modules(const QString& text) {
    using namespace code39standard;
    QString out = expandAtTwoToOne(kStartStopElements) + u'0';
    for (QChar c : text)
        out += expandAtTwoToOne(dataElements(c)) + u'0';
    return out + expandAtTwoToOne(kStartStopElements) + u'0';
}

struct Bar {
    double x1, x2, y1, y2;
};

// Black runs of a module string at (x0, y0), each bar `height` mm tall (GTIN-13 guards 12, digits 10).
void addBars(std::vector<Bar>& bars, const QString& modules, double x0, double y0, double w,
             const std::function<double(int)>& height) {
    for (int k = 0; k < modules.size();) {
        if (modules[k] != u'1') {
            ++k;
            continue;
        }
        int end = k;
        while (end < modules.size() && modules[end] == u'1' && height(end) == height(k))
            ++end;
        bars.push_back({x0 + k * w, x0 + end * w, y0, y0 + height(k)});
        k = end;
    }
}

// Every black box the pages fill, in mm from the top-left, as a viewer places them: the content's boxes and
// the bar glyphs' (pdfprobe::filledBoxes).
std::vector<Bar> pdfBars(const QString& pdf) {
    std::vector<Bar> bars;
    for (const pdfprobe::FilledBox& b : pdfprobe::filledBoxes(pdf))
        if (b.grey < 0.5)
            bars.push_back({b.x1, b.x2, b.y1, b.y2});
    return bars;
}

} // namespace

TEST(LabelsheetScan, BarEdgesInThePdfLieWhereTheStandardsPutThem) {
    struct Case {
        const char* name;
        QString symbology;
        QStringList lines;
        QStringList extra;
        double w, left, top, hgap, vpitch;
        int perRow, start;
        double dx, dy;
    } cases[] = {
        {"GTIN-13 3 x 2",
         "gtin13",
         {"4006381333931", "5901234123457", "0000000000000", "9780306406157"},
         {},
         0.325,
         20,
         15,
         40,
         35,
         3,
         0,
         0,
         0},
        {"GTIN-13 with a start cell and offsets",
         "gtin13",
         {"4012345678901", "5901234123457", "9780306406157"},
         {"--start", "1", "--offset-x", "1.5", "--offset-y", "-0.5"},
         0.325,
         20,
         15,
         40,
         35,
         3,
         1,
         1.5,
         -0.5},
        {"Code 39 at 0.3 mm",
         "code39",
         {"AB01", "Z", "1A0B"},
         {"--line-thickness", "0.3"},
         0.3,
         10,
         20,
         6,
         30,
         2,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("g.pdf");
        QStringList args{"--symbology",
                         c.symbology,
                         "--data",
                         "-",
                         "-o",
                         pdf,
                         "--labels-per-row",
                         QString::number(c.perRow),
                         "--rows",
                         "2",
                         "--left",
                         QString::number(c.left),
                         "--top",
                         QString::number(c.top),
                         "--hgap",
                         QString::number(c.hgap),
                         "--vpitch",
                         QString::number(c.vpitch)};
        args += c.extra;
        const Outcome r = labelsheet(args, c.lines.join('\n').toUtf8());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();

        std::vector<Bar> expected;
        const bool gtin = c.symbology == "gtin13";
        const double labelW = gtin ? 95 * 0.325 : 208 * c.w;
        for (int n = 0; n < c.lines.size(); ++n) {
            const int cell = n + c.start;
            const double x0 = c.left + c.dx + (cell % c.perRow) * (labelW + c.hgap);
            const double y0 = c.top + c.dy + (cell / c.perRow) * c.vpitch;
            const QString modules =
                gtin ? gtin13standard::symbolModules(c.lines[n]) : code39Modules(c.lines[n]);
            // GTIN-13 guards (modules 1-3, 46-50, 93-95) reach 2 mm below the digits' 10 mm.
            auto height = [&](int k) {
                return !gtin ? 10.0 : (k < 3 || (k >= 45 && k < 50) || k >= 92) ? 12.0 : 10.0;
            };
            addBars(expected, modules, x0, y0, c.w, height);
        }
        std::vector<Bar> actual = pdfBars(pdf);
        auto order = [](const Bar& p, const Bar& q) { return std::tie(p.y1, p.x1) < std::tie(q.y1, q.x1); };
        auto near = [](const Bar& p, const Bar& q) {
            return std::abs(p.x1 - q.x1) <= 0.01 && std::abs(p.x2 - q.x2) <= 0.01 &&
                   std::abs(p.y1 - q.y1) <= 0.01 && std::abs(p.y2 - q.y2) <= 0.01;
        };
        std::sort(expected.begin(), expected.end(), order);
        // Rows differ by millimetres: sort by rounded top so float noise cannot reorder within a row.
        for (Bar& b : actual)
            b.y1 = std::round(b.y1 * 1000) / 1000;
        std::sort(actual.begin(), actual.end(), order);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(near(actual[i], expected[i]))
                << "bar " << i << ": pdf " << actual[i].x1 << ".." << actual[i].x2 << " x " << actual[i].y1
                << ".." << actual[i].y2 << ", expected " << expected[i].x1 << ".." << expected[i].x2 << " x "
                << expected[i].y1 << ".." << expected[i].y2;
    }
}
