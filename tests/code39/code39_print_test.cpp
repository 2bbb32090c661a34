// lintra's Print from its main window: a confirmed printer (print to PDF) gets one Code 39 label per accepted
// line in the grid, and the labels scan back with zbar.
#include "code39/code39_symbology.h"

#include "frame/printing/fonts.h"
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "frame/windows/common_dialog.h"
#include "frame/windows/main_window.h"
#include "frame/windows/print_session.h"
#include "support/pdf_probe.h"
#include "support/window_print.h"

#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

int px(double mm) {
    return int(std::floor(mm / 25.4 * 600));
}

// zbar's reading of one region of a page rendered at 600 DPI, one decode a line.
QStringList scan(const QString& pdf, int page, double leftMm, double topMm, double rightMm, double bottomMm,
                 const QString& cropBase) {
    QProcess render;
    render.start("pdftoppm",
                 {"-r", "600", "-f", QString::number(page), "-l", QString::number(page), "-x",
                  QString::number(px(leftMm)), "-y", QString::number(px(topMm)), "-W",
                  QString::number(px(rightMm) - px(leftMm)), "-H", QString::number(px(bottomMm) - px(topMm)),
                  "-gray", "-png", "-singlefile", pdf, cropBase});
    EXPECT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0);
    QProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", cropBase + ".png"});
    EXPECT_TRUE(zbar.waitForFinished(60000));
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(LintraPrint, confirmedPrintGivesOneScannableLabelPerAcceptedLine) {
    installFontSubstitutions();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("data.txt"), pdf = dir.filePath("out.pdf");
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("lintra 39\r\n"   // raised to capitals
                "\r\n"            // blank: no cell
                "  abc-123  \r\n" // trimmed
                "SHELF A-07/3");  // no line end; no room left on sheet 1
    }
    AppProfile profile = lintraProfile(&code39Symbology());
    profile.settingsFileName = QStringLiteral("code39_print_test.inf");
    // Two labels a row, one row a sheet, 0.325 mm modules: a padded label is 67.6 mm, 15 mm apart.
    Module1::SettingsRecord settings;
    settings.LabelsPerRow = 2;
    settings.TotalRows = 1;
    settings.TopMargin = 20;
    settings.LeftMargin = 15;
    settings.HorizontalSpace = 15;
    settings.VerticalSpace = 20;
    settings.DataFile = data;
    const QString settingsPath = writeProgramSettings(profile, settings);
    ScriptedCommonDialogBackend script;
    script.printerAnswers = {true};
    script.pdfOutputFile = pdf;
    ScopedCommonDialogBackend scope(script);
    const QString savedCommandLine = Module1::CommandLine;
    Module1::CommandLine.clear();

    QPointF origin;
    {
        quarnelcode window(profile);
        window.show();
        ASSERT_EQ(window.Text2->text(), data);
        window.Command2->click();
        EXPECT_EQ(script.printerCalls, 1);
        EXPECT_FALSE(window.isVisible()) << "a confirmed print ends the program";
        // Print to a PDF file draws on the full page, as labelsheet's PDF does: the origin is the page's
        // corner.
        origin = QPointF(0, 0);
        finishDocument(); // what the program's end does
    }
    QFile::remove(settingsPath);
    Module1::CommandLine = savedCommandLine;
    Module1::Profile = nullptr;

    ASSERT_EQ(pdfprobe::pageCount(pdf), 2);
    const struct {
        int page;
        double x;
        const char* text;
    } labels[] = {
        {1, 15, "LINTRA 39"},
        {1, 15 + 67.6 + 15, "ABC-123"},
        {2, 15, "SHELF A-07/3"},
    };
    int k = 0;
    for (const auto& label : labels) {
        SCOPED_TRACE(label.text);
        // The cell: half the gap either side, from 2 mm above the bars to below the text.
        const double left = origin.x() + label.x - 7.5, top = origin.y() + settings.TopMargin - 2;
        const QStringList found =
            scan(pdf, label.page, left, top, left + 67.6 + 15, top + 18, dir.filePath(QString::number(++k)));
        EXPECT_EQ(found.size(), 1) << found.join(u'|').toStdString();
        EXPECT_EQ(found.value(0).toStdString(), label.text);
    }
    // The text under the bars: its top 1 mm below them (20 + 10 + 1), its first word at the symbol's left
    // edge.
    const std::vector<pdfprobe::Word> words = pdfprobe::words(pdf);
    QStringList printed;
    for (const pdfprobe::Word& word : words)
        printed << QStringLiteral("%1:%2").arg(word.page).arg(word.text);
    EXPECT_EQ(printed, (QStringList{"1:LINTRA", "1:39", "1:ABC-123", "2:SHELF", "2:A-07/3"}));
    ASSERT_EQ(words.size(), 5u);
    const struct {
        size_t word;
        double x;
    } firstWords[] = {{0, 15}, {2, 15 + 67.6 + 15}, {3, 15}};
    for (const auto& first : firstWords) {
        SCOPED_TRACE(words[first.word].text.toStdString());
        EXPECT_NEAR(words[first.word].xMinMm - origin.x(), first.x, 0.1);
        EXPECT_NEAR(words[first.word].yMinMm - origin.y(), 31, 0.1);
    }
}

} // namespace
