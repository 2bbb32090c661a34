// Both surfaces that write PDF files, the Qt surface and labelsheet's own writer, given hostile text: a 10 MB
// line shows on the page exactly as its start would and leaves the rest out of the PDF; long lines with
// right-to-left or replacement characters keep their text; NUL bytes, control characters and replacement
// characters print without harm.
#include "frame/printing/fonts.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "frame/printing/qt_printer.h"
#include "support/pdf_probe.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

enum class Surface { Qt, OwnWriter };

void PrintTo(Surface s, std::ostream* os) {
    *os << (s == Surface::Qt ? "the Qt surface" : "the labelsheet PDF writer");
}

// An A4 PDF file at `path` drawn by one of the surfaces, in 10-point Times; finish() completes it.
class PdfSurface {
public:
    PdfSurface(Surface kind, const QString& path) : file_(path) {
        if (kind == Surface::Qt) {
            printer_ = QtPrinter::pdfFile(path, QPageSize(QPageSize::A4));
        } else {
            EXPECT_TRUE(file_.open(QIODevice::WriteOnly)) << path.toStdString();
            printer_ = std::make_unique<PdfPrinter>(file_, QPageSize(QPageSize::A4));
        }
        printer_->setFontName("times new roman");
        printer_->setFontSize(10);
    }
    void printAt(float x, float y, const QString& text) {
        printer_->setCurrentX(x);
        printer_->setCurrentY(y);
        printer_->Print(text);
    }
    void newPage() { printer_->NewPage(); }
    void finish() {
        printer_->finish();
        file_.close();
    }

private:
    QFile file_; // outlives the writer that draws on it
    std::unique_ptr<DocumentPrinter> printer_;
};

// Words of 12 characters: "CODE-000001 CODE-000002 ...", cut to `size` characters.
QString numberedWords(qsizetype size) {
    QString text;
    text.reserve(size + 12);
    for (int i = 1; text.size() < size; ++i)
        text += QStringLiteral("CODE-%1 ").arg(i, 6, 10, QChar(u'0'));
    text.truncate(size);
    return text;
}

class PdfSurfaceFaults : public ::testing::TestWithParam<Surface> {
protected:
    void SetUp() override { installFontSubstitutions(); }
};

} // namespace

TEST_P(PdfSurfaceFaults, TenMegabyteLineShowsItsStartAndNoMore) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    const QString line = numberedWords(10 * 1024 * 1024);
    // 200 characters of 10-point Times run far past the A4 page from x = 20 mm: all that can show.
    const QString start = line.left(200);
    {
        PdfSurface surface(GetParam(), pdf);
        surface.printAt(20, 20, line);
        surface.newPage();
        surface.printAt(20, 20, start);
        surface.finish();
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

TEST_P(PdfSurfaceFaults, LongLinesWithRightToLeftOrReplacementCharactersShowTheirText) {
    // Qt lays out no text at all past about 65,000 characters; a character at or above U+0590 (one byte that
    // did not decode is enough) used to bypass the cut to what reaches the page.
    QTemporaryDir dir;
    const QString words = numberedWords(70000);
    struct Case {
        const char* name;
        QString text;
        QString reference; // what the page must look like
    } cases[] = {
        {"70,000 characters ending in U+FFFD", words + QChar::ReplacementCharacter, words.left(200)},
        {"70,000 characters with a Hebrew letter in the middle",
         words.left(35000) + QChar(0x05D0) + words.mid(35000), words.left(200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath("long.pdf");
        {
            PdfSurface surface(GetParam(), pdf);
            surface.printAt(20, 20, c.text);
            surface.newPage();
            surface.printAt(20, 20, c.reference);
            surface.finish();
        }
        ASSERT_EQ(pdfprobe::pageCount(pdf), 2);
        const pdfprobe::Raster page = pdfprobe::renderPage(pdf, 1, 150);
        const pdfprobe::Raster reference = pdfprobe::renderPage(pdf, 2, 150);
        EXPECT_TRUE(page.image == reference.image) << "the page differs from the line's start printed alone";
        const std::vector<pdfprobe::Word> found = pdfprobe::words(pdf);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front().text, "CODE-000001");
    }
    // A right-to-left line of 70,000 characters starts at its end, on the left: it shows there too.
    const QString pdf = dir.filePath("rtl.pdf");
    {
        PdfSurface surface(GetParam(), pdf);
        QString hebrew;
        for (int i = 0; i < 14000; ++i)
            hebrew += QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ");
        surface.printAt(20, 20, hebrew + QChar::ReplacementCharacter);
        surface.finish();
    }
    const pdfprobe::Raster page = pdfprobe::renderPage(pdf, 1, 150);
    int ink = 0;
    for (double x = 20; x < 60; x += 0.2)
        ink += page.grey(x, 21.5) < 128;
    EXPECT_GT(ink, 0) << "no text on the left of the line";
}

TEST_P(PdfSurfaceFaults, OddCharactersPrintWithoutHarm) {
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
        PdfSurface surface(GetParam(), pdf);
        float y = 20;
        for (const QString& t : texts) {
            surface.printAt(20, y, t);
            y += 10;
        }
        surface.finish();
    }
    EXPECT_EQ(pdfprobe::pageCount(pdf), 1);
    QStringList seen;
    for (const pdfprobe::Word& w : pdfprobe::words(pdf))
        seen << w.text;
    const QString all = seen.join(u' ');
    for (const char* expected : {"A", "X", "Y", "Z"})
        EXPECT_TRUE(all.contains(expected)) << all.toStdString();
    if (GetParam() == Surface::OwnWriter) {
        // Every text's characters that a face has are there as typed: NUL and the control characters take a
        // space's width. (From the Qt surface's file, the reader interleaves the stray combining marks with
        // the words, so the order of its words proves nothing.)
        EXPECT_TRUE(all.contains("A B")) << all.toStdString();
        EXPECT_TRUE(all.contains(QString(3, QChar::ReplacementCharacter) + "X")) << all.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(BothSurfaces, PdfSurfaceFaults, ::testing::Values(Surface::Qt, Surface::OwnWriter),
                         [](const ::testing::TestParamInfo<Surface>& info) {
                             return info.param == Surface::Qt ? "QtSurface" : "OwnWriter";
                         });
