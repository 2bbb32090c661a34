// The window programs' Print document on "Print to file": labelsheet's own PDF, completed only by finish().
#include "frame/core/errors.h"
#include "frame/printing/fonts.h"
#include "frame/printing/printer.h"
#include "frame/windows/queue_document.h"
#include "support/pdf_probe.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QPrinter& toFile(QPrinter& printer, const QString& path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

void drawLabel(Printer& p) {
    p.setScaleMode(kScaleMillimetres);
    p.Line(20, 20, 20.5, 40, kBlack);
    p.setCurrentX(20);
    p.setCurrentY(41);
    p.setFontName("Times New Roman");
    p.setFontSize(10);
    p.Print("4006381333931");
}

} // namespace

TEST(QueueDocument, PrintToFileIsTheOwnPdfCompletedOnlyByFinish) {
    installFontSubstitutions();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("labels.pdf");
    QPrinter printer(QPrinter::HighResolution);
    {
        // Destroyed while drawing (an error on the way out): no file.
        QueueDocument document(toFile(printer, pdf));
        drawLabel(document.surface());
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));
    {
        // Nothing drawn: no file either.
        QueueDocument document(toFile(printer, pdf));
        document.finish();
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));

    QueueDocument document(toFile(printer, pdf));
    EXPECT_FALSE(document.profile().has_value()) << "a file has no printer profile";
    EXPECT_EQ(document.jobOptions().offsetXMm, 0) << "a file is measured from the paper's corner";
    drawLabel(document.surface());
    document.finish();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("/Producer(labelsheet)"));
    const std::vector<pdfprobe::Word> words = pdfprobe::words(pdf);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "4006381333931");
    EXPECT_NEAR(words[0].xMinMm, 20, 0.05);
}

TEST(QueueDocument, AFileThatCannotBeMadeIsAPrinterError) {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    try {
        QueueDocument document(toFile(printer, dir.filePath("no/such/folder/labels.pdf")));
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::PrinterError);
        EXPECT_TRUE(e.description().contains("labels.pdf")) << e.description().toStdString();
    }
}
