// A GTIN-13 sheet printed to PDF, rendered by poppler and read back cell by cell with zbar.
#include "frame/job/data_file.h"
#include "frame/job/print_job.h"
#include "frame/printing/fonts.h"
#include "frame/printing/qt_printer.h"
#include "gtin13/gtin13_symbology.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int kDpi = 600;
constexpr double kSymbolWidthMm = 95 * 0.325;

int checkDigit(const std::string& first12) {
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (first12[i] - '0') * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

int px(double mm) {
    return int(std::lround(mm / 25.4 * kDpi));
}

// Runs a tool, failing the test when it cannot start; returns its standard output.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString() << " did not finish";
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Samples the first cell (4012345678901) at module centres: guard bars run 12 mm down, 1 mm into the band
// of the digits that starts 11 mm below the bars' top; digit bars stop at 10 mm.
void checkGuardsReachTheDigitBand(const QString& png, int cropX, int cropY, double x0, double y0) {
    QImage image(png);
    ASSERT_FALSE(image.isNull()) << png.toStdString();
    auto dark = [&](int module, double dyMm) {
        const int x = px(x0 + (module + 0.5) * 0.325) - cropX;
        const int y = px(y0 + dyMm) - cropY;
        return qGray(image.pixel(x, y)) < 128;
    };
    // Bars of the start guard (modules 0, 2), centre guard (46, 48) and end guard (92, 94); module 6 is a bar
    // of the first left-half digit, 0 in set A ("0001101" from module 3).
    for (int guardBar : {0, 2, 46, 48, 92, 94}) {
        EXPECT_TRUE(dark(guardBar, 5)) << "guard bar " << guardBar;
        EXPECT_TRUE(dark(guardBar, 11.5)) << "guard bar " << guardBar << " in the digit band";
        EXPECT_FALSE(dark(guardBar, 12.5)) << "guard bar " << guardBar << " ends at 12 mm";
    }
    for (int digitBar : {6, 7, 9}) {
        EXPECT_TRUE(dark(digitBar, 5)) << "digit bar " << digitBar;
        EXPECT_FALSE(dark(digitBar, 10.5)) << "digit bar " << digitBar << " ends at 10 mm";
    }
    for (int space : {1, 3, 4, 5, 45, 47, 49, 93})
        EXPECT_FALSE(dark(space, 5)) << "space module " << space;
}

struct Line {
    QString text;
    enum { Valid, WrongCheck, Skipped } kind;
};

TEST(Gtin13Scan, EveryValidLineDecodesAloneInItsCell) {
    for (const char* tool : {"pdftoppm", "zbarimg"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
            << tool << " is needed (scripts/setup.sh)";
    installFontSubstitutions();

    // 12 mm between symbols: 6 mm (18 modules) of light space on each side of every cell's symbol, more than
    // the 11 modules left and 7 right that the symbol needs.
    Module1::SettingsRecord settings;
    settings.LabelsPerRow = 4;
    settings.TotalRows = 5;
    settings.LeftMargin = 10;
    settings.TopMargin = 12;
    settings.HorizontalSpace = 12;
    settings.VerticalSpace = 24;

    std::vector<Line> lines = {
        {"4012345678901", Line::Valid},      {"5901234123457", Line::Valid},
        {"0012345678905", Line::Valid},      {"401234567890", Line::Skipped},
        {"  8712345678906  ", Line::Valid},  {"4012345678900", Line::WrongCheck},
        {"ABCDEFGHIJKLM", Line::Skipped},    {"", Line::Skipped},
        {"+401234567890", Line::Skipped},    {"4012345678901\t", Line::Skipped},
        {"9780201379624", Line::Valid},      {"0000000000000", Line::Valid},
        {"5901234123450", Line::WrongCheck}, {"40123456789012", Line::Skipped},
    };
    // Random codes with every leading digit, so all ten parity rows are read back.
    std::mt19937 rng(15420);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int n = 0; n < 16; ++n) {
        std::string code(1, char('0' + n % 10));
        for (int i = 1; i < 12; ++i)
            code += char('0' + digit(rng));
        code += char('0' + checkDigit(code));
        lines.push_back({QString::fromStdString(code), Line::Valid});
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dataPath = dir.filePath("codes.txt");
    const QString pdfPath = dir.filePath("sheet.pdf");
    {
        QFile data(dataPath);
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        for (const Line& l : lines)
            data.write(l.text.toLatin1() + "\r\n");
    }
    {
        DataFile source(dataPath);
        LabelState state;
        auto printer = QtPrinter::pdfFile(pdfPath, QPageSize(QPageSize::A4));
        RunLabelJob(source, gtin13Symbology(), kFixedWidthRenderer, settings, state, *printer);
        printer->finish();
    }

    int cell = 0;
    for (const Line& l : lines) {
        if (l.kind == Line::Skipped)
            continue;
        // The grid by hand: 4 across, 5 down, A4 pages.
        const int column = cell % settings.LabelsPerRow;
        const int row = (cell / settings.LabelsPerRow) % settings.TotalRows;
        const int page = cell / (settings.LabelsPerRow * settings.TotalRows) + 1;
        ++cell;
        const double x0 = settings.LeftMargin + column * (kSymbolWidthMm + settings.HorizontalSpace);
        const double y0 = settings.TopMargin + row * settings.VerticalSpace;
        const double half = settings.HorizontalSpace / 2;

        const QString crop = dir.filePath(QString("cell%1").arg(cell));
        run("pdftoppm", {"-r", QString::number(kDpi), "-f", QString::number(page), "-l",
                         QString::number(page), "-x", QString::number(px(x0 - half)), "-y",
                         QString::number(px(y0 - 3)), "-W", QString::number(px(kSymbolWidthMm + 2 * half)),
                         "-H", QString::number(px(19)), "-gray", "-png", "-singlefile", pdfPath, crop});
        ASSERT_TRUE(QFile::exists(crop + ".png")) << "cell " << cell;
        if (cell == 1)
            checkGuardsReachTheDigitBand(crop + ".png", px(x0 - half), px(y0 - 3), x0, y0);
        const QString decoded = run("zbarimg", {"-q", "--nodbus", crop + ".png"}).trimmed();
        const QString expected = l.text.trimmed();
        if (l.kind == Line::Valid)
            EXPECT_EQ(decoded.toStdString(), "EAN-13:" + expected.toStdString())
                << "cell " << cell << " (page " << page << ")";
        else
            EXPECT_EQ(decoded.toStdString(), "") << "a wrong check digit reads as nothing: cell " << cell;
    }
    EXPECT_EQ(cell, 24);
}

} // namespace
