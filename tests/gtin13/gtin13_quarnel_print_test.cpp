// quarnel's Print: every accepted line of the data file becomes a readable GTIN-13 label, then the window
// closes.
#include "frame/common_dialog.h"
#include "frame/error_boundary.h"
#include "frame/fonts.h"
#include "frame/main_window.h"
#include "frame/print_session.h"
#include "frame/program_profiles.h"
#include "frame/settings.h"
#include "gtin13/gtin13_symbology.h"

#include <QFile>
#include <QLineEdit>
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
    const QString settingsPath = Module1::besideExecutable(profile.settingsFileName);
    Module1::SettingsRecord s;
    s.LabelsPerRow = 3;
    s.TotalRows = 2;
    s.TopMargin = 15;
    s.LeftMargin = 15;
    s.HorizontalSpace = 15;
    s.VerticalSpace = 30;
    s.DataFile = data;
    {
        QFile f(settingsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Module1::formatSettingsLine(s, false));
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
        w.Command2->click();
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

} // namespace
