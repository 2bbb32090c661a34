// labelsheet's PDF surface given hostile text: a 10 MB line shows on the page exactly as its start would and
// leaves the rest out of the PDF; NUL bytes, control characters and replacement characters print without
// harm.
#include "frame/fonts.h"
#include "frame/pdf/pdf_printer.h"
#include "support/pdf_probe.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Words of 12 characters: "CODE-000001 CODE-000002 ...", cut to `size` characters.
QString numberedWords(qsizetype size) {
    QString text;
    text.reserve(size + 12);
    for (int i = 1; text.size() < size; ++i)
        text += QStringLiteral("CODE-%1 ").arg(i, 6, 10, QChar(u'0'));
    text.truncate(size);
    return text;
}

void printAt(PdfPrinter& p, float x, float y, const QString& text) {
    p.setCurrentX(x);
    p.setCurrentY(y);
    p.Print(text);
}

} // namespace

TEST(PdfPrinterFaults, TenMegabyteLineShowsItsStartAndNoMore) {
    installFontSubstitutions();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    const QString line = numberedWords(10 * 1024 * 1024);
    // 200 characters of 10-point Times run far past the A4 page from x = 20 mm: all that can show.
    const QString start = line.left(200);
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        auto surface = std::make_unique<PdfPrinter>(file, QPageSize(QPageSize::A4));
        surface->setFontName("times new roman");
        surface->setFontSize(10);
        printAt(*surface, 20, 20, line);
        surface->NewPage();
        printAt(*surface, 20, 20, start);
        surface->finish();
    }
    ASSERT_EQ(pdfprobe::pageCount(pdf), 2);
    const pdfprobe::Raster whole = pdfprobe::renderPage(pdf, 1, 150);
    const pdfprobe::Raster reference = pdfprobe::renderPage(pdf, 2, 150);
    ASSERT_FALSE(whole.image.isNull());
    EXPECT_TRUE(whole.image == reference.image) << "the page differs from the line's start printed alone";
    // The text reaches the page's right edge.
    int inkNearEdge = 0;
    for (double x = 200; x < 209.5; x += 0.2)
        inkNearEdge += whole.grey(x, 21.5) < 128;
    EXPECT_GT(inkNearEdge, 0);
    // Off the page, nothing: 10 MB of text would be megabytes of glyphs in the content.
    EXPECT_LT(pdfprobe::inflatedStreams(pdf).size(), 64 * 1024);
    const std::vector<pdfprobe::Word> words = pdfprobe::words(pdf);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front().text, "CODE-000001");
    EXPECT_NEAR(words.front().xMinMm, 20, 0.1);
}

TEST(PdfPrinterFaults, OddCharactersPrintWithoutHarm) {
    installFontSubstitutions();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("odd.pdf");
    const QString nul(QChar(0));
    const QString texts[] = {
        "A" + nul + "B",                                       // NUL from the data file
        nul,                                                   // NUL alone
        QString(3, QChar::ReplacementCharacter) + "X",         // bytes that did not decode
        QStringLiteral("\t\x01\x1b[2J\x7f") + "Y",             // control characters
        QString(QChar(0xD800)) + "Z",                          // a lone surrogate
        QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), // right-to-left text
        QString(300, QChar(0x05D0)),                           // long right-to-left text: laid out whole
        QString(1000, QChar(0x0301)),                          // combining marks with nothing to combine with
    };
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        auto surface = std::make_unique<PdfPrinter>(file, QPageSize(QPageSize::A4));
        surface->setFontName("times new roman");
        surface->setFontSize(10);
        float y = 20;
        for (const QString& t : texts) {
            printAt(*surface, 20, y, t);
            y += 10;
        }
        surface->finish();
    }
    EXPECT_EQ(pdfprobe::pageCount(pdf), 1);
    QStringList seen;
    for (const pdfprobe::Word& w : pdfprobe::words(pdf))
        seen << w.text;
    const QString all = seen.join(u' ');
    for (const char* expected : {"A", "X", "Y", "Z"})
        EXPECT_TRUE(all.contains(expected)) << all.toStdString();
    // Every text's characters that a face has are there as typed: NUL and the control characters take a
    // space's width, as on the Qt surface.
    EXPECT_TRUE(all.contains("A B")) << all.toStdString();
    EXPECT_TRUE(all.contains(QString(3, QChar::ReplacementCharacter) + "X")) << all.toStdString();
}
