// quarnel's Print: every accepted line of the data file becomes a readable GTIN-13 label, then the window
// closes.
#include "frame/printing/fonts.h"
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "frame/windows/common_dialog.h"
#include "frame/windows/error_boundary.h"
#include "frame/windows/main_window.h"
#include "frame/windows/print_session.h"
#include "gtin13/gtin13_symbology.h"
#include "support/pdf_probe.h"
#include "support/when_modal.h"
#include "support/window_print.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every symbol zbar finds on one page of the PDF, sorted.
QStringList decodePage(const QString& pdf, int page, const QString& workDir) {
    const QString prefix = workDir + QStringLiteral("/page%1").arg(page);
    QProcess render;
    render.start("pdftoppm", {"-r", "400", "-f", QString::number(page), "-l", QString::number(page), "-gray",
                              "-png", "-singlefile", pdf, prefix});
    EXPECT_TRUE(render.waitForFinished(60000));
    QProcess zbar;
    zbar.start("zbarimg", {"-q", "--nodbus", prefix + ".png"});
    EXPECT_TRUE(zbar.waitForFinished(60000));
    QStringList found = QString::fromLatin1(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    std::sort(found.begin(), found.end());
    return found;
}

TEST(QuarnelPrint, AcceptedLinesBecomeLabelsAndTheWindowCloses) {
    for (const char* tool : {"pdftoppm", "zbarimg"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
            << tool << " is needed (scripts/setup.sh)";
    installFontSubstitutions();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("codes.txt");
    const QString pdf = dir.filePath("sheet.pdf");

    AppProfile profile = quarnelProfile(&gtin13Symbology());
    profile.settingsFileName = "gtin13_quarnel_print_test.inf";
    // 3 x 2: top 15, left 15, gap 15, pitch 30.
    const Module1::SettingsRecord s{3, 2, 15, 15, 15, 30, data};
    const QString settingsPath = writeProgramSettings(profile, s);
    {
        QFile d(data);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("4012345678901\r\n"     // page 1
                "not a code\r\n"        // skipped: letters
                "5901234123457\n"       // LF only
                "  0012345678905  \r\n" // padded with spaces
                "123456789012\r\n"      // skipped: 12 digits
                "9780201379624\r\n"     //
                "4012345678901\t\r\n"   // skipped: tab
                "8712345678906\r\n"     //
                "4006381333931\r\n"     // sixth label fills page 1
                "4012345678909");       // page 2; wrong check digit, printed but unreadable; no final newline
    }

    ScriptedCommonDialogBackend script;
    script.printerAnswers = {true};
    script.pdfOutputFile = pdf;
    ScopedCommonDialogBackend scope(script);
    {
        quarnelcode w(profile);
        w.show();
        EXPECT_TRUE(w.labels.ParityPattern.isEmpty()) << "empty until the first label";
        ASSERT_EQ(w.Text2->text(), data);
        // The wrong check digit of the last line is asked about first: print all the same.
        QString asked;
        whenModalAppears([&](QWidget* modal) { EXPECT_TRUE(answerLayoutCheck(modal, true, &asked)); });
        w.Command2->click();
        EXPECT_TRUE(asked.contains("line 10: wrong check digit 9, expected 1")) << asked.toStdString();
        EXPECT_FALSE(w.isVisible()) << "the window closes at the end of the job";
        EXPECT_EQ(w.labels.ParityPattern, "OEOOEE") << "the last label's leading 4";
        EXPECT_FALSE(programEnding()) << "no error on the way";
        finishDocument(); // what the program's end does, while the window's printer still exists
    }
    QFile::remove(settingsPath);
    Module1::Profile = nullptr;

    QStringList page1 = {"EAN-13:4012345678901", "EAN-13:5901234123457", "EAN-13:0012345678905",
                         "EAN-13:9780201379624", "EAN-13:8712345678906", "EAN-13:4006381333931"};
    std::sort(page1.begin(), page1.end());
    EXPECT_EQ(decodePage(pdf, 1, dir.path()), page1);
    EXPECT_EQ(decodePage(pdf, 2, dir.path()), QStringList()) << "a wrong check digit reads as nothing";
    QProcess text;
    text.start("pdftotext", {"-f", "2", "-l", "2", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(text.readAllStandardOutput().contains("678909")) << "the wrong check digit is printed";
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString pages = QString::fromLatin1(info.readAllStandardOutput());
    EXPECT_TRUE(pages.contains(QRegularExpression("Pages:\\s+2\\n"))) << pages.toStdString();
}

// What Qt's printer dialog does for "Print to file": the PDF entry of its printer list and a file name.
void printToFileInTheDialog(QWidget* modal, const QString& pdf) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
    auto* printers = dialog->findChild<QComboBox*>("printers");
    ASSERT_NE(printers, nullptr);
    const int toFile = printers->findText("PDF", Qt::MatchContains);
    ASSERT_GE(toFile, 0);
    printers->setCurrentIndex(toFile);
    auto* fileName = dialog->findChild<QLineEdit*>("filename");
    ASSERT_NE(fileName, nullptr);
    fileName->setText(pdf);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->click();
}

TEST(QuarnelPrint, PrintToFileDrawsWhatLabelsheetDraws) {
    installFontSubstitutions();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("codes.txt");
    const QString printed = dir.filePath("print-to-file.pdf"), batch = dir.filePath("labelsheet.pdf");
    {
        QFile d(data);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("4006381333931\n5901234123457\n4012345678901\n9780306406157\n");
    }
    AppProfile profile = quarnelProfile(&gtin13Symbology());
    profile.settingsFileName = "gtin13_print_to_file_test.inf";
    // 3 x 8 on A4: top 15, left 20, gap 40, pitch 35.
    const Module1::SettingsRecord s{3, 8, 15, 20, 40, 35, data};
    const QString settingsPath = writeProgramSettings(profile, s);
    // Qt's own printer dialog, as a user answers it.
    CommonDialogBackend* previous = setCommonDialogBackend(nullptr);
    {
        quarnelcode w(profile);
        w.show();
        bool answered = false;
        whenModalAppears([&](QWidget* modal) {
            answered = true;
            printToFileInTheDialog(modal, printed);
        });
        w.Command2->click();
        ASSERT_TRUE(answered);
        finishDocument();
    }
    setCommonDialogBackend(previous);
    QFile::remove(settingsPath);
    Module1::Profile = nullptr;

    QProcess labelsheet;
    labelsheet.start(QStringLiteral(LABELS_BINARY_DIR "/apps/labelsheet/labelsheet"),
                     {"--symbology", "gtin13", "--data", data, "--labels-per-row", "3", "--rows", "8",
                      "--top", "15", "--left", "20", "--hgap", "40", "--vpitch", "35", "-o", batch});
    ASSERT_TRUE(labelsheet.waitForFinished(60000));
    ASSERT_EQ(labelsheet.exitCode(), 0) << labelsheet.readAllStandardError().constData();

    // The two rows of labels, rendered alike (the page sizes may differ: Qt's dialog takes the locale's).
    constexpr int dpi = 600; // 0.042 mm a pixel; the devices' grids are 0.021 mm (1200 dpi) and 0.005 mm
    const QRectF region(0, 0, 200, 70);
    const pdfprobe::Raster a = pdfprobe::renderPage(printed, 1, dpi, region);
    const pdfprobe::Raster b = pdfprobe::renderPage(batch, 1, dpi, region);
    ASSERT_FALSE(a.image.isNull());
    ASSERT_FALSE(b.image.isNull());
    const pdfprobe::MarksCompared marks = pdfprobe::compareMarks(a, b, 2);
    EXPECT_GT(marks.darkA, 100000) << "four labels' bars";
    EXPECT_NEAR(double(marks.darkA), double(marks.darkB), marks.darkB * 0.01);
    EXPECT_EQ(marks.unmatched, 0)
        << "every mark of one lies within 2 pixels (0.085 mm) of a mark of the other";
    // The texts where labelsheet puts them: the first label's digits start 2.125 mm left of x0 = 20 mm.
    const std::vector<pdfprobe::Word> fromDialog = pdfprobe::words(printed),
                                      fromBatch = pdfprobe::words(batch);
    ASSERT_EQ(fromDialog.size(), fromBatch.size());
    ASSERT_FALSE(fromDialog.empty());
    EXPECT_NEAR(fromDialog[0].xMinMm, 20 - 2.125, 0.1);
    for (size_t k = 0; k < fromDialog.size(); ++k) {
        SCOPED_TRACE(fromDialog[k].text.toStdString());
        EXPECT_EQ(fromDialog[k].text, fromBatch[k].text);
        EXPECT_NEAR(fromDialog[k].xMinMm, fromBatch[k].xMinMm, 0.05);
        EXPECT_NEAR(fromDialog[k].yMinMm, fromBatch[k].yMinMm, 0.05);
    }
    // "Print to file" is labelsheet's own writer too: its document, and the texts to 0.005 mm.
    QFile file(printed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("/Producer(labelsheet)"));
    for (size_t k = 0; k < fromDialog.size(); ++k) {
        EXPECT_NEAR(fromDialog[k].xMinMm, fromBatch[k].xMinMm, 0.005);
        EXPECT_NEAR(fromDialog[k].yMinMm, fromBatch[k].yMinMm, 0.005);
    }
}

} // namespace
