// Print's Click on the main window: printer dialog first, Cancel leaves all, a confirmed print draws every
// label and ends the program, an error shows its message and ends it non-zero with the drawn pages kept.
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "frame/windows/error_boundary.h"
#include "frame/windows/main_window.h"
#include "frame/windows/print_labels.h"
#include "frame/windows/print_session.h"
#include "support/fixed_width_symbology.h"
#include "support/pdf_probe.h"
#include "support/when_modal.h"
#include "support/window_print.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fails the third label, as a printer that jams would.
class JammingSymbology final : public Symbology {
public:
    const SymbologyFacts& facts() const override { return fixed.facts(); }
    std::optional<QString> skipReason(const QString& line) const override { return fixed.skipReason(line); }
    QStringList textWarnings(const QString& text) const override { return fixed.textWarnings(text); }
    std::optional<QString> filterLine(const QString& line) const override { return fixed.filterLine(line); }
    void composeLabel(const QString& text, LabelContext& ctx) const override {
        // Counted on each surface: the layout check before printing draws the labels too.
        if (&ctx.printer != surface) {
            surface = &ctx.printer;
            labels = 0;
        }
        if (++labels == 3)
            throw RuntimeError::printer("paper jam");
        fixed.composeLabel(text, ctx);
    }
    FixedWidthSymbology fixed;
    mutable int labels = 0;
    mutable const Printer* surface = nullptr;
};

class PrintLabels : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        profile = quarnelProfile(&symbology);
        profile.settingsFileName = QStringLiteral("print_labels_%1.inf").arg(info->name());
        // 2 labels a row, 1 row a sheet; dyadic values so positions are exact.
        settingsPath =
            writeProgramSettings(profile, Module1::SettingsRecord{2, 1, 20, 25, 2.5f, 37.5f, data()});
        QFile d(data());
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("one\r\n# skipped\r\ntwo\r\nthree\r\n");
        previous = setCommonDialogBackend(&script);
    }
    void TearDown() override {
        setCommonDialogBackend(previous);
        QFile::remove(settingsPath);
        Module1::Profile = nullptr;
    }
    QString data() const { return dir.filePath("data.txt"); }
    QString pdf() const { return dir.filePath("out.pdf"); }

    QTemporaryDir dir;
    FixedWidthSymbology fixedSymbology;
    JammingSymbology jamming;
    const Symbology* chosen = &fixedSymbology;
    // The profile's symbology: whichever the test chose.
    struct Forward final : Symbology {
        explicit Forward(const Symbology* const* to) : to(to) {}
        const Symbology* const* to;
        const SymbologyFacts& facts() const override { return (*to)->facts(); }
        std::optional<QString> skipReason(const QString& l) const override { return (*to)->skipReason(l); }
        QStringList textWarnings(const QString& t) const override { return (*to)->textWarnings(t); }
        std::optional<QString> filterLine(const QString& l) const override { return (*to)->filterLine(l); }
        void composeLabel(const QString& t, LabelContext& c) const override { (*to)->composeLabel(t, c); }
    } symbology{&chosen};
    AppProfile profile;
    QString settingsPath;
    ScriptedCommonDialogBackend script;
    CommonDialogBackend* previous = nullptr;
};

// Runs this test again in a child process: an error ends the program, which a process can do only once.
bool inChild() {
    return !qEnvironmentVariableIsEmpty("LABELS_PRINT_CHILD");
}
void runInChild() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LABELS_PRINT_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// The surface's origin on the page, in mm, for a confirmed printer that prints to a PDF file: the page's
// corner, the full page as labelsheet's PDF has it, whatever margins Qt's PDF output keeps by default.
QPointF origin(quarnelcode& w) {
    EXPECT_FALSE(w.CommonDialog1->printer()->outputFileName().isEmpty()) << "a file, not a queue";
    return QPointF(0, 0);
}

// Each label is a 20 x 5 mm box; checks its inside and the bare paper left of it.
void expectLabel(const QString& pdf, int page, QPointF originMm, double x, double y) {
    SCOPED_TRACE(testing::Message() << "page " << page << " at " << x << "," << y);
    const double px = originMm.x() + x, py = originMm.y() + y;
    const pdfprobe::Raster r = pdfprobe::renderPage(pdf, page, 508, QRectF(px - 2, py - 2, 24, 9));
    ASSERT_FALSE(r.image.isNull());
    EXPECT_LT(r.grey(px + 0.1, py + 0.1), 64);
    EXPECT_LT(r.grey(px + 19.9, py + 4.9), 64);
    EXPECT_GT(r.grey(px - 0.1, py + 2), 192);
    EXPECT_GT(r.grey(px + 20.1, py + 2), 192);
    EXPECT_GT(r.grey(px + 10, py - 0.1), 192);
    EXPECT_GT(r.grey(px + 10, py + 5.1), 192);
}

TEST_F(PrintLabels, CancelPrintsNothingAndKeepsTheWindow) {
    script.printerAnswers = {false};
    script.pdfOutputFile = pdf();
    quarnelcode w(profile);
    w.show();
    // A path that names no file: after Cancel it is never opened, so nothing fails.
    w.Text2->setText(dir.filePath("missing.txt"));
    w.Command2->click();
    EXPECT_EQ(script.printerCalls, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(programEnding());
    finishDocument();
    EXPECT_FALSE(QFileInfo::exists(pdf()));
    // Print may be pressed again.
    w.Command2->click();
    EXPECT_EQ(script.printerCalls, 2);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(PrintLabels, ConfirmedPrintDrawsEveryLabelAndEndsTheProgram) {
    script.printerAnswers = {true};
    script.pdfOutputFile = pdf();
    quarnelcode w(profile);
    w.show();
    ASSERT_EQ(w.Text2->text(), data());
    w.Command2->click();
    EXPECT_FALSE(w.isVisible()); // the window closed: the program ends
    EXPECT_FALSE(programEnding());
    // The cursor is the window's: after "three", the only label of sheet 2, plus HorizontalSpace.
    EXPECT_EQ(w.labels.CursorX, 25 + 20 + 2.5);
    EXPECT_EQ(w.labels.CursorY, 20);
    finishDocument(); // what the program's end does
    ASSERT_EQ(pdfprobe::pageCount(pdf()), 2);
    const QPointF o = origin(w);
    expectLabel(pdf(), 1, o, 25, 20);
    expectLabel(pdf(), 1, o, 25 + 20 + 2.5, 20);
    expectLabel(pdf(), 2, o, 25, 20);
}

TEST_F(PrintLabels, WindowGoneBeforeTheProgramsEndStillCompletesTheDocument) {
    script.printerAnswers = {true};
    script.pdfOutputFile = pdf();
    {
        quarnelcode w(profile);
        w.show();
        w.Command2->click();
    }
    EXPECT_EQ(pdfprobe::pageCount(pdf()), 2);
    finishDocument(); // nothing left to do
}

// The job needs no main window: a dialog on any owner, a data path, the profile and the label state. Its
// document is completed when that dialog goes, if the program's end has not done it first.
TEST_F(PrintLabels, RunsWithoutAMainWindowAndCompletesWhenItsDialogGoes) {
    Module1::Profile = &profile;
    Module1::SettingsPath = settingsPath;
    Module1::LoadSettings();
    LabelState labels;
    script.pdfOutputFile = pdf();
    {
        QWidget owner;
        CommonDialog dialog(&owner, QStringLiteral("CommonDialog1"));
        script.printerAnswers = {false};
        EXPECT_FALSE(::PrintLabels(dialog, data(), profile, labels));
        EXPECT_FALSE(QFileInfo::exists(pdf()));
        script.printerAnswers = {true};
        EXPECT_TRUE(::PrintLabels(dialog, data(), profile, labels));
        EXPECT_EQ(labels.CursorY, 20);
    }
    ASSERT_EQ(pdfprobe::pageCount(pdf()), 2);
    expectLabel(pdf(), 2, QPointF(0, 0), 25, 20);
    finishDocument(); // nothing left to do
}

TEST_F(PrintLabels, MissingFileShowsTheErrorAndEndsNonZero) {
    if (!inChild())
        return runInChild();
    script.printerAnswers = {true};
    script.pdfOutputFile = pdf();
    quarnelcode w(profile);
    w.show();
    const QString missing = dir.filePath("no such file.txt");
    w.Text2->setText(missing);
    QString shown;
    whenModalAppears([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            shown = box->text();
        modal->close();
    });
    w.Command2->click();
    EXPECT_EQ(script.printerCalls, 1); // the printer dialog came first
    EXPECT_TRUE(shown.contains("'53'")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("File not found")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(missing)) << shown.toStdString();
    EXPECT_TRUE(programEnding());
    EXPECT_EQ(programExitStatus(), 1);
    finishDocument();
    EXPECT_FALSE(QFileInfo::exists(pdf())); // nothing was drawn: no document
}

TEST_F(PrintLabels, ErrorMidJobShowsItAndCompletesTheDrawnPages) {
    if (!inChild())
        return runInChild();
    chosen = &jamming;
    script.printerAnswers = {true};
    script.pdfOutputFile = pdf();
    QString shown;
    whenModalAppears([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            shown = box->text();
        modal->close();
    });
    quarnelcode w(profile);
    w.show();
    w.Command2->click();
    EXPECT_TRUE(shown.contains("Printer error: paper jam")) << shown.toStdString();
    EXPECT_EQ(programExitStatus(), 1);
    finishDocument();
    // "one" and "two" filled sheet 1; "three" failed before anything of sheet 2 was drawn.
    ASSERT_EQ(pdfprobe::pageCount(pdf()), 1);
    const QPointF o = origin(w);
    expectLabel(pdf(), 1, o, 25, 20);
    expectLabel(pdf(), 1, o, 47.5, 20);
}

TEST_F(PrintLabels, RealPrinterDialogToAPdfFile) {
    setCommonDialogBackend(nullptr); // Qt's own dialogs
    quarnelcode w(profile);
    w.show();
    bool answered = false;
    whenModalAppears([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        auto* printers = dialog->findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        const int toFile = printers->findText("PDF", Qt::MatchContains);
        ASSERT_GE(toFile, 0);
        printers->setCurrentIndex(toFile);
        auto* fileName = dialog->findChild<QLineEdit*>("filename");
        ASSERT_NE(fileName, nullptr);
        fileName->setText(pdf());
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        ASSERT_NE(ok, nullptr);
        answered = true;
        ok->click();
    });
    w.Command2->click();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(w.isVisible());
    finishDocument();
    ASSERT_EQ(w.CommonDialog1->printer()->outputFileName(), pdf());
    ASSERT_EQ(pdfprobe::pageCount(pdf()), 2);
    const QPointF o = origin(w);
    expectLabel(pdf(), 1, o, 25, 20);
    expectLabel(pdf(), 1, o, 47.5, 20);
    expectLabel(pdf(), 2, o, 25, 20);
}

TEST(SelezionaStampante, TrueOnlyWhenConfirmed) {
    ScriptedCommonDialogBackend script;
    ScopedCommonDialogBackend scope(script);
    CommonDialog dialog(nullptr, "CommonDialog1");
    script.printerAnswers = {false, true};
    EXPECT_FALSE(SelezionaStampante(dialog));
    EXPECT_TRUE(dialog.CancelError);
    EXPECT_TRUE(SelezionaStampante(dialog));
    EXPECT_EQ(script.printerCalls, 2);
}

} // namespace
