// lintra's sheets scanned back: a data file printed to PDF, every label's cell rendered at 600 DPI and
// decoded alone by zbar, which must read exactly the accepted line.
#include "code39/code39_symbology.h"

#include "frame/job/data_file.h"
#include "frame/job/print_job.h"
#include "frame/printing/fonts.h"
#include "frame/printing/qt_printer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The data file, one edge case a line, and what each accepted line must scan as (the filtered text, by hand).
// Only characters of the table, so that a decoder can read every label back.
const struct {
    const char* line;
    const char* scans; // nullptr: skipped
} kData[] = {
    {"HELLO WORLD", "HELLO WORLD"},
    {"lintra 39", "LINTRA 39"},                       // lower case raised
    {"  abc-123  ", "ABC-123"},                       // spaces around it trimmed
    {"", nullptr},                                    // empty line: no cell
    {"SHELF A-07/3", "SHELF A-07/3"},                 // inner space kept
    {"     ", nullptr},                               // spaces only: no cell
    {"ORDER 2026.12", "ORDER 2026.12"},               //
    {"+$%/ ", "+$%/"},                                // the four all-narrow-bar characters
    {"0123456789", "0123456789"},                     // every digit
    {"ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},               // every letter, in two lines
    {"nopqrstuvwxyz", "NOPQRSTUVWXYZ"},               //
    {"-. $/+%", "-. $/+%"},                           // the symbols, the space among them
    {"x", "X"},                                       // one character: 13 blank blocks
    {"SIXTEEN CHARS 16", "SIXTEEN CHARS 16"},         // wider than 14: no blank block
    {"TWENTY CHARACTERS 20", "TWENTY CHARACTERS 20"}, // the widest label here
    {"LAST", "LAST"},
};

constexpr double kDpi = 600;
constexpr double kA4WidthMm = 210, kA4HeightMm = 297;

int px(double mm) {
    return int(std::floor(mm / 25.4 * kDpi));
}

struct Grid {
    const char* name;
    Module1::SettingsRecord settings;
};

void PrintTo(const Grid& g, std::ostream* os) {
    *os << g.name;
}

Module1::SettingsRecord grid(float lineThickness, int16_t perRow, int16_t rows, float top, float left,
                             float gap, float pitch) {
    Module1::SettingsRecord s;
    s.LineThickness = lineThickness;
    s.LabelsPerRow = perRow;
    s.TotalRows = rows;
    s.TopMargin = top;
    s.LeftMargin = left;
    s.HorizontalSpace = gap;
    s.VerticalSpace = pitch;
    return s;
}

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class Code39PdfScan : public ::testing::TestWithParam<Grid> {};

TEST_P(Code39PdfScan, everyAcceptedLineScansAloneFromItsCell) {
    for (const char* tool : {"pdftoppm", "zbarimg"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
            << tool << " is missing: scripts/setup.sh installs poppler-utils and zbar-tools";
    const Module1::SettingsRecord& settings = GetParam().settings;
    const double w = settings.LineThickness;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dataPath = dir.filePath("labels.txt");
    {
        QFile data(dataPath);
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        int k = 0;
        for (const auto& row : kData) // Windows line ends on every other line
            data.write(QByteArray(row.line) + (k++ % 2 ? "\r\n" : "\n"));
    }
    const QString pdfPath = dir.filePath("labels.pdf");
    {
        installFontSubstitutions();
        auto surface = QtPrinter::pdfFile(pdfPath, QPageSize(QPageSize::A4));
        DataFile lines(dataPath);
        LabelState state;
        RunLabelJob(lines, code39Symbology(), kSettableWidthRenderer, settings, state, *surface);
        surface->finish();
    }

    // Cells by the grid's own rule, widths by hand count: 13 modules per start, stop and character, blank
    // blocks up to 14 characters. The cell reaches half the gap either side and one pitch down from 1.5 mm
    // above the bars, so it holds this label and none of its neighbours'.
    int page = 1, row = 1, column = 0;
    double x = settings.LeftMargin, y = settings.TopMargin;
    int labels = 0;
    for (const auto& entry : kData) {
        if (!entry.scans)
            continue;
        const QString expected = QString::fromLatin1(entry.scans);
        SCOPED_TRACE(expected.toStdString());
        if (column == settings.LabelsPerRow) {
            x = settings.LeftMargin;
            column = 1;
            if (row == settings.TotalRows) {
                ++page;
                row = 1;
                y = settings.TopMargin;
            } else {
                ++row;
                y += settings.VerticalSpace;
            }
        } else {
            ++column;
        }
        const double widthMm = 13 * (std::max<qsizetype>(expected.size(), 14) + 2) * w;
        const double left = x - settings.HorizontalSpace / 2,
                     right = x + widthMm + settings.HorizontalSpace / 2;
        const double top = y - 1.5, bottom = top + settings.VerticalSpace;
        ASSERT_GE(left, 0);
        ASSERT_LE(right, kA4WidthMm) << "the grid must keep every label on the page";
        ASSERT_LE(bottom, kA4HeightMm);
        ASSERT_GE(settings.HorizontalSpace / 2, 10 * w) << "at least 10 modules of light space each side";

        const QString crop = dir.filePath(QStringLiteral("cell%1").arg(++labels));
        int status = -1;
        run("pdftoppm",
            {"-r", QString::number(kDpi), "-f", QString::number(page), "-l", QString::number(page), "-x",
             QString::number(px(left)), "-y", QString::number(px(top)), "-W",
             QString::number(px(right) - px(left)), "-H", QString::number(px(bottom) - px(top)), "-gray",
             "-png", "-singlefile", pdfPath, crop},
            &status);
        ASSERT_EQ(status, 0);
        // Every symbology zbar knows stays enabled, so a stray decode of any kind counts against the cell.
        const QString decoded = run("zbarimg", {"--quiet", "--raw", crop + ".png"});
        const QStringList found = decoded.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(found.size(), 1) << "decoded: " << decoded.toStdString();
        EXPECT_EQ(found.value(0).toStdString(), expected.toStdString());

        x += widthMm + settings.HorizontalSpace;
    }
    EXPECT_EQ(labels, 14);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, Code39PdfScan,
    ::testing::Values(
        // 0.5 mm modules: one label a row (up to 143 mm wide), 20 mm pitch, two pages.
        Grid{"halfMillimetre", grid(0.5f, 1, 8, 15, 15, 10, 20)},
        // The default 0.325 mm: two a row, the minimum 16 mm pitch, 12 modules of light space each side.
        Grid{"defaultWidth", grid(Module1::kLineThicknessFloor, 2, 10, 12, 10, 8, 16)}),
    [](const ::testing::TestParamInfo<Grid>& info) { return std::string(info.param.name); });

} // namespace
