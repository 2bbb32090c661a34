// quarnel's Print and labelsheet --printer on the same CUPS queue, a private cupsd whose printer has a
// printable area 5 mm in from the left and 10 mm down from the top: both jobs draw the same boxes, from the
// top-left corner of that area.
#include "frame/core/errors.h"
#include "frame/printing/fonts.h"
#include "frame/printing/printer.h"
#include "frame/settings/printer_profile.h"
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "frame/windows/common_dialog.h"
#include "frame/windows/main_window.h"
#include "frame/windows/print_session.h"
#include "frame/windows/queue_document.h"
#include "gtin13/gtin13_symbology.h"
#include "support/pdf_probe.h"
#include "support/when_modal.h"
#include "support/window_print.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr char kQueue[] = "margins";

// The private daemon, started by the shell helper the queue script test uses, stopped when this goes.
class PrivateCups {
public:
    PrivateCups() {
        const QString here = QStringLiteral(LABELS_SOURCE_DIR "/tests/e2e/");
        shell_.setProcessChannelMode(QProcess::SeparateChannels);
        shell_.start("bash",
                     {"-c",
                      "source \"$0\" && cups_queue_start \"$1\" \"$2\" >&2 && echo \"$CUPS_SERVER\" && "
                      "echo \"$CUPS_WORK\" || exit 1; read -r _; cups_queue_stop",
                      here + "cups_queue.sh", kQueue, here + "margins.ppd"});
        // Its two lines: the socket, then the daemon's folder.
        QElapsedTimer waited;
        waited.start();
        while (lines_.size() < 2 && waited.elapsed() < 60000) {
            if (shell_.canReadLine())
                lines_ << QString::fromLocal8Bit(shell_.readLine()).trimmed();
            else if (shell_.state() == QProcess::NotRunning)
                break;
            else
                shell_.waitForReadyRead(100);
        }
    }
    ~PrivateCups() {
        if (shell_.state() != QProcess::NotRunning) {
            shell_.write("\n");
            shell_.closeWriteChannel();
            shell_.waitForFinished(30000);
        }
    }
    bool started() const { return lines_.size() == 2; }
    QString server() const { return lines_.value(0); }
    QString jobs() const { return lines_.value(1) + "/jobs"; }
    QString log() { return QString::fromLocal8Bit(shell_.readAllStandardError()); }

    // Waits for the n-th job file (from 1) to be complete; its path, or empty after 60 s.
    QString waitForJob(int n) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            const QStringList done = QDir(jobs()).entryList({"*.job"}, QDir::Files, QDir::Name);
            if (done.size() >= n)
                return jobs() + "/" + done[n - 1];
            QThread::msleep(100);
        }
        return {};
    }

private:
    QProcess shell_;
    QStringList lines_;
};

// quarnel's Print, the queue chosen in Qt's own printer dialog; the program's end hands the document to the
// queue (finishDocument, which raises what the queue answers).
void printOnQueue(const AppProfile& profile) {
    setCommonDialogBackend(nullptr);
    bool chosen = false;
    quarnelcode w(profile);
    w.show();
    whenModalAppears([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        auto* printers = dialog->findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        const int queue = printers->findText(kQueue);
        ASSERT_GE(queue, 0) << "the dialog lists the private queue";
        printers->setCurrentIndex(queue);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        chosen = true;
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    w.Command2->click();
    ASSERT_TRUE(chosen);
    finishDocument();
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PrinterQueue, QuarnelsPrintAndLabelsheetGiveTheSameBoxes) {
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "lpstat", "pdftoppm", "pdftotext"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty() && !QFile::exists(tool))
            << tool << " is needed (scripts/setup.sh installs it)";
    PrivateCups cups;
    ASSERT_TRUE(cups.started()) << cups.log().toStdString();
    // Before anything asks for printers: Qt's CUPS support connects to this daemon only.
    qputenv("CUPS_SERVER", QFile::encodeName(cups.server()));
    installFontSubstitutions();

    QTemporaryDir dir;
    const QString data = dir.filePath("codes.txt");
    {
        QFile d(data);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("4006381333931\n5901234123457\n4012345678901\n9780306406157\n");
    }
    AppProfile profile = quarnelProfile(&gtin13Symbology());
    profile.settingsFileName = "window_queue_test.inf";
    // 3 x 8 on A4: top 15, left 20, gap 40, pitch 35.
    const Module1::SettingsRecord s{3, 8, 15, 20, 40, 35, data};
    const QString settingsPath = writeProgramSettings(profile, s);

    // quarnel's Print, the queue chosen in Qt's own printer dialog.
    printOnQueue(profile);
    QFile::remove(settingsPath);
    Module1::Profile = nullptr;
    const QString fromWindow = cups.waitForJob(1);
    ASSERT_FALSE(fromWindow.isEmpty()) << "no job from quarnel's Print\n" << cups.log().toStdString();

    QProcess labelsheet;
    labelsheet.start(QStringLiteral(LABELSHEET_EXE),
                     {"--symbology", "gtin13", "--data", data, "--labels-per-row", "3", "--rows", "8",
                      "--top", "15", "--left", "20", "--hgap", "40", "--vpitch", "35", "--printer", kQueue,
                      // quarnel draws the exact module; labelsheet snaps it to the queue's dots unless told.
                      "--no-snap"});
    ASSERT_TRUE(labelsheet.waitForFinished(60000));
    ASSERT_EQ(labelsheet.exitCode(), 0) << labelsheet.readAllStandardError().constData();
    const QString fromBatch = cups.waitForJob(2);
    ASSERT_FALSE(fromBatch.isEmpty()) << "no job from labelsheet\n" << cups.log().toStdString();

    // The same printer at the same resolution: the very same marks.
    const QRectF region(0, 0, 210, 80);
    const pdfprobe::Raster a = pdfprobe::renderPage(fromWindow, 1, 600, region);
    const pdfprobe::Raster b = pdfprobe::renderPage(fromBatch, 1, 600, region);
    ASSERT_FALSE(a.image.isNull());
    ASSERT_FALSE(b.image.isNull());
    const pdfprobe::MarksCompared marks = pdfprobe::compareMarks(a, b, 0);
    EXPECT_GT(marks.darkA, 100000) << "four labels' bars";
    EXPECT_EQ(marks.darkA, marks.darkB);
    EXPECT_EQ(marks.unmatched, 0);
    // From the printable area's corner (5 mm, 10 mm; Qt takes the PPD's area in whole points, so within
    // 0.2 mm): the first label's bars start at 5 + 20 mm, 10 + 15 mm down; its first digit stands 2.125 mm
    // left of them, 11 mm below their top.
    EXPECT_LT(a.grey(25 + 0.2, 25 + 5), 128);
    EXPECT_GT(a.grey(25 - 0.2, 25 + 5), 128);
    EXPECT_GT(a.grey(25 + 0.2, 25 - 0.2), 128);
    const std::vector<pdfprobe::Word> window = pdfprobe::words(fromWindow),
                                      batch = pdfprobe::words(fromBatch);
    ASSERT_EQ(window.size(), batch.size());
    ASSERT_FALSE(window.empty());
    EXPECT_NEAR(window[0].xMinMm, 5 + 20 - 2.125, 0.2);
    EXPECT_NEAR(window[0].yMinMm, 10 + 15 + 11, 0.2);
    for (size_t k = 0; k < window.size(); ++k) {
        SCOPED_TRACE(window[k].text.toStdString());
        EXPECT_EQ(window[k].text, batch[k].text);
        EXPECT_NEAR(window[k].xMinMm, batch[k].xMinMm, 0.01);
        EXPECT_NEAR(window[k].yMinMm, batch[k].yMinMm, 0.01);
    }
}

// A printer profile saved for the queue moves and thins quarnel's bars there: the queue gets exactly what
// labelsheet -o writes with the profile's options and the printable area's corner (5, 10 mm) as offsets.
// A queue that refuses the job gives a Printer error with CUPS' reason.
TEST(PrinterQueue, QuarnelsPrintAppliesTheQueuesProfile) {
    PrivateCups cups;
    ASSERT_TRUE(cups.started()) << cups.log().toStdString();
    qputenv("CUPS_SERVER", QFile::encodeName(cups.server()));
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    savePrinterProfile(kQueue, PrinterProfile{double(-1.2f), double(0.7f), 0.085, 300});
    installFontSubstitutions();

    const QString data = dir.filePath("codes.txt");
    {
        QFile d(data);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("4006381333931\n5901234123457\n4012345678901\n9780306406157\n");
    }
    AppProfile profile = quarnelProfile(&gtin13Symbology());
    profile.settingsFileName = "window_queue_profile_test.inf";
    const Module1::SettingsRecord s{3, 8, 15, 20, 40, 35, data};
    const QString settingsPath = writeProgramSettings(profile, s);
    printOnQueue(profile);
    const QString fromWindow = cups.waitForJob(1);
    ASSERT_FALSE(fromWindow.isEmpty()) << "no job from quarnel's Print\n" << cups.log().toStdString();

    QProcess labelsheet;
    const QString file = dir.filePath("file.pdf");
    labelsheet.start(QStringLiteral(LABELSHEET_EXE), {"--symbology",
                                                      "gtin13",
                                                      "--data",
                                                      data,
                                                      "--labels-per-row",
                                                      "3",
                                                      "--rows",
                                                      "8",
                                                      "--top",
                                                      "15",
                                                      "--left",
                                                      "20",
                                                      "--hgap",
                                                      "40",
                                                      "--vpitch",
                                                      "35",
                                                      "--offset-x",
                                                      "3.8",
                                                      "--offset-y",
                                                      "10.7",
                                                      "--bar-width-reduction",
                                                      "0.085",
                                                      "--snap-dpi",
                                                      "300",
                                                      "-o",
                                                      file});
    ASSERT_TRUE(labelsheet.waitForFinished(60000));
    ASSERT_EQ(labelsheet.exitCode(), 0) << labelsheet.readAllStandardError().constData();
    EXPECT_EQ(bytesOf(fromWindow), bytesOf(file)) << "the queue's job is labelsheet -o's PDF";
    // The profile is felt: without it the window's job is another.
    QProcess plain;
    plain.start(QStringLiteral(LABELSHEET_EXE), {"--symbology",
                                                 "gtin13",
                                                 "--data",
                                                 data,
                                                 "--labels-per-row",
                                                 "3",
                                                 "--rows",
                                                 "8",
                                                 "--top",
                                                 "15",
                                                 "--left",
                                                 "20",
                                                 "--hgap",
                                                 "40",
                                                 "--vpitch",
                                                 "35",
                                                 "--offset-x",
                                                 "5",
                                                 "--offset-y",
                                                 "10",
                                                 "-o",
                                                 dir.filePath("plain.pdf")});
    ASSERT_TRUE(plain.waitForFinished(60000));
    EXPECT_NE(bytesOf(fromWindow), bytesOf(dir.filePath("plain.pdf")));

    // The queue stops accepting jobs: the program's end reports why.
    ASSERT_EQ(QProcess::execute("/usr/sbin/cupsreject", {kQueue}), 0);
    try {
        printOnQueue(profile);
        ADD_FAILURE() << "a refused job was taken for printed";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::PrinterError);
        EXPECT_TRUE(e.description().contains("not accepting")) << e.description().toStdString();
    }
    QFile::remove(settingsPath);
    Module1::Profile = nullptr;
}

// A profile holding what no printer needs (a cut or hand-made file) stops the Print before anything is sent,
// naming the key and the value; a misspelt name is no error.
TEST(PrinterQueue, AProfileOutOfRangeIsAPrinterErrorNamingKeyAndValue) {
    PrivateCups cups;
    ASSERT_TRUE(cups.started()) << cups.log().toStdString();
    qputenv("CUPS_SERVER", QFile::encodeName(cups.server()));
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const QString folder = dir.filePath("config/labelsheets/printers");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        QByteArray text;
        const char* expected; // nullptr: accepted
    } cases[] = {{"offset-x = 100000\n", "line 1: offset-x 100000 is outside -100..100 mm"},
                 {"offset-y = 2\nsnap-dpi = 20000\n", "line 2: snap-dpi 20000 is outside 72..4800"},
                 {"offset_x = 3\n", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QFile f(folder + "/" + kQueue);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(kQueue);
        ASSERT_EQ(printer.printerName(), kQueue);
        try {
            QueueDocument document(printer);
            EXPECT_EQ(c.expected, nullptr) << "accepted";
            EXPECT_EQ(document.jobOptions().offsetXMm, 5) << "the printable area's corner only";
        } catch (const RuntimeError& e) {
            ASSERT_NE(c.expected, nullptr) << e.description().toStdString();
            EXPECT_EQ(e.number(), RuntimeError::PrinterError);
            EXPECT_TRUE(e.description().contains(folder + "/" + kQueue + ": " + c.expected))
                << e.description().toStdString();
        }
    }
    EXPECT_EQ(QDir(cups.jobs()).entryList({"*.job"}, QDir::Files), QStringList{}) << "nothing sent";
}

// What the user chose in the printer dialog besides the queue goes with the job: copies, page range and
// duplex, with the page size, and print-scaling=none so no filter fits the page into the printable area.
TEST(PrinterQueue, TheDialogsCopiesRangeAndDuplexGoWithTheJob) {
    PrivateCups cups;
    ASSERT_TRUE(cups.started()) << cups.log().toStdString();
    qputenv("CUPS_SERVER", QFile::encodeName(cups.server()));
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    installFontSubstitutions();

    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(kQueue);
    ASSERT_EQ(printer.printerName(), kQueue);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setCopyCount(2);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    printer.setDuplex(QPrinter::DuplexLongSide);
    {
        QueueDocument document(printer);
        PdfPrinter& surface = document.surface();
        for (int page = 0; page < 3; ++page) {
            if (page)
                surface.NewPage();
            surface.Line(20, 20, 30, 40, kBlack);
        }
        document.finish();
    }
    const QString job = cups.waitForJob(1);
    ASSERT_FALSE(job.isEmpty()) << cups.log().toStdString();
    EXPECT_EQ(pdfprobe::pageCount(job), 3) << "the whole document; the queue picks the pages";
    QFile options(job.chopped(4) + ".options");
    ASSERT_TRUE(options.open(QIODevice::ReadOnly));
    const QString given = QString::fromUtf8(options.readAll());
    for (const char* option : {"copies=2", "page-ranges=2-3", "sides=two-sided-long-edge",
                               "print-scaling=none", "media=iso_a4_210x297mm"})
        EXPECT_TRUE(given.contains(option)) << option << " in " << given.toStdString();
}
