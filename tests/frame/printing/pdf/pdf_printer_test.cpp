// labelsheet's own PDF surface: the same boxes and text as the Qt surface's PDF, read back by other readers
// (poppler, qpdf, MuPDF, Ghostscript, zbar), and the same bytes whatever the number of threads.
#include "code39/code39_symbology.h"
#include "frame/core/errors.h"
#include "frame/job/draw_modules.h"
#include "frame/job/print_job.h"
#include "frame/printing/fonts.h"
#include "frame/printing/pdf/pdf_printer.h"
#include "frame/printing/qt_printer.h"
#include "frame/settings/app_profile.h"
#include "gtin13/gtin13_symbology.h"
#include "support/fixed_width_symbology.h"
#include "support/gtin13_standard.h"
#include "support/pdf_probe.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Drawing = std::function<void(Printer&)>;

// A sheet of labels of one symbology through the shared job, as the programs print it.
Drawing job(bool gtin, QStringList lines, int perRow, int rows, float hgap, float lineThickness = 0.25f) {
    return [=](Printer& p) {
        Module1::SettingsRecord s;
        s.LabelsPerRow = int16_t(perRow);
        s.TotalRows = int16_t(rows);
        s.TopMargin = 12;
        s.LeftMargin = 9;
        s.HorizontalSpace = hgap;
        s.VerticalSpace = 30;
        s.LineThickness = lineThickness;
        ListLines source(lines);
        LabelState state;
        RunLabelJob(source, gtin ? gtin13Symbology() : code39Symbology(),
                    gtin ? kFixedWidthRenderer : kSettableWidthRenderer, s, state, p);
    };
}

QStringList gtinLines(int n) {
    QStringList out;
    for (int k = 0; k < n; ++k) {
        QString first12 = QString::number(400638133393LL + k * 7919LL);
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += first12[i].digitValue() * (i % 2 ? 3 : 1);
        out << first12 + QString::number((10 - sum % 10) % 10);
    }
    return out;
}

// Module strings where the bar shapes must give way to boxes: a box that continues a string's last bar, bars
// that meet across two strings, a string over ink drawn before it, white painted over a string, a string
// across the page's edge, and one of more modules than a shape takes.
void moduleOddities(Printer& p) {
    Module1::SettingsRecord s;
    s.LineThickness = 0.3f;
    LabelState state;
    LabelContext ctx{p, state, s, kSettableWidthRenderer};
    auto at = [&](double x, double y) {
        state.CursorX = x;
        state.CursorY = y;
    };
    at(10, 10);
    DrawModules("1011", ctx);
    p.Line(p.CurrentX(), 10, p.CurrentX() + 1, 20, kBlack); // continues the last module's box
    at(10, 30);
    DrawModules("1101", ctx);
    DrawModules("1001", ctx); // its first bar meets the last one's
    at(10, 50);
    p.Line(10, 50, 30, 52, kBlack);
    DrawModules("10110101", ctx); // over ink: its white modules paint
    at(40, 50);
    DrawModules("1110101", ctx);
    p.Line(40.3f, 55, 41, 56, kWhite); // white over the bars just drawn
    at(200, 70);
    DrawModules("1011010", ctx);
    DrawModules("101101011101", ctx); // reaches past the page's right edge
    at(10, 90);
    DrawModules(QString(70, u'1') + "0101", ctx);
}

// The odd cases: white over black and over text, white on bare paper, boxes and text off the page, text
// moved by neither a tab nor a control character, a page request before and after drawing.
void oddities(Printer& p) {
    p.NewPage();
    p.Line(100, 100, 110, 110, kBlack);
    p.Line(103, 103, 107, 107, kWhite);
    p.Line(150, 100, 160, 110, kWhite);
    p.Line(300, 20, 310, 30, kBlack);
    p.Line(10, 297.5f, 20, 300, kBlack);
    p.Line(30.0013f, 40, 31, 41.0024f, kBlack);
    p.setFontName("times new roman");
    p.setFontSize(10);
    for (auto [x, y, text] : {std::tuple{30.f, 60.f, "H"},
                              {60.f, 60.f, "4006381"},
                              {20.f, 400.f, "offpage"},
                              {250.f, 20.f, "right"}}) {
        p.setCurrentX(x);
        p.setCurrentY(y);
        p.Print(QString::fromLatin1(text));
    }
    p.setCurrentX(20);
    p.setCurrentY(80);
    p.Print("8888888888");
    p.Line(20, 80, 30, 84, kWhite);
    p.NewPage();
    p.Line(10, 10, 20, 15, kBlack);
    p.NewPage();
}

struct Written {
    QTemporaryDir dir;
    QString qt, own;
};

// The drawing on the Qt surface's PDF file and on ours, same page.
void writeBoth(const Drawing& draw, Written& w, int threads = 0) {
    w.qt = w.dir.filePath("qt.pdf");
    w.own = w.dir.filePath("own.pdf");
    auto qt = QtPrinter::pdfFile(w.qt, QPageSize(QPageSize::A4));
    draw(*qt);
    qt->finish();
    QFile file(w.own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    PdfPrinter own(file, QPageSize(QPageSize::A4), threads);
    draw(own);
    own.finish();
}

QByteArray ownBytes(const Drawing& draw, int threads) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfPrinter p(buffer, QPageSize(QPageSize::A4), threads);
    draw(p);
    p.finish();
    return buffer.data();
}

int run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// What zbar reads from a picture of a page.
QStringList zbar(const QString& image) {
    QProcess p;
    p.start("zbarimg", {"-q", "--raw", image});
    p.waitForFinished(120000);
    QStringList out = QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    out.sort();
    return out;
}

class PdfPrinterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { installFontSubstitutions(); }
};

TEST_F(PdfPrinterTest, SameBoxesAndTextAsTheQtSurfacesPdf) {
    const struct {
        const char* name;
        Drawing draw;
    } cases[] = {
        {"GTIN-13 3 x 8 over two pages", job(true, gtinLines(30), 3, 8, 40)},
        {"GTIN-13 5 x 9, tight gaps", job(true, gtinLines(45), 5, 9, 6)},
        {"Code 39 at 0.25 mm, lower case and long lines",
         job(false, {"ab01", "Z", "HELLO-WORLD 42", "X"}, 2, 3, 5)},
        {"Code 39 at 0.3333 mm, modules between device units",
         job(false, {"A1", "B2", "C3"}, 3, 1, 4, 0.3333f)},
        {"white boxes, off-page boxes and text, tabs, page requests", oddities},
        {"module strings the bar shapes give back as boxes", moduleOddities},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Written w;
        writeBoth(c.draw, w);
        ASSERT_EQ(pdfprobe::pageCount(w.own), pdfprobe::pageCount(w.qt));
        // Boxes: the same corners to the device grid (200 units a millimetre) and the same fills.
        auto boxes = [](const QString& pdf) {
            std::vector<pdfprobe::FilledBox> b = pdfprobe::filledBoxes(pdf);
            for (auto& x : b)
                for (double* v : {&x.x1, &x.y1, &x.x2, &x.y2})
                    *v = std::round(*v * 200) / 200;
            std::sort(b.begin(), b.end(), [](const auto& p, const auto& q) {
                return std::tie(p.page, p.y1, p.x1, p.y2, p.x2) < std::tie(q.page, q.y1, q.x1, q.y2, q.x2);
            });
            return b;
        };
        const auto expected = boxes(w.qt), actual = boxes(w.own);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto &e = expected[i], &a = actual[i];
            ASSERT_TRUE(a.page == e.page && a.x1 == e.x1 && a.y1 == e.y1 && a.x2 == e.x2 && a.y2 == e.y2 &&
                        a.grey == e.grey)
                << "box " << i << ": ours " << a.page << ": " << a.x1 << "," << a.y1 << " " << a.x2 << ","
                << a.y2 << " grey " << a.grey << "; Qt's " << e.page << ": " << e.x1 << "," << e.y1 << " "
                << e.x2 << "," << e.y2 << " grey " << e.grey;
        }
        // Text: the same words, their boxes within two device units (Qt rounds each glyph's position).
        const auto qtWords = pdfprobe::words(w.qt), ownWords = pdfprobe::words(w.own);
        ASSERT_EQ(ownWords.size(), qtWords.size());
        for (size_t i = 0; i < qtWords.size(); ++i) {
            SCOPED_TRACE(qtWords[i].text.toStdString());
            EXPECT_EQ(ownWords[i].text, qtWords[i].text);
            EXPECT_EQ(ownWords[i].page, qtWords[i].page);
            EXPECT_NEAR(ownWords[i].xMinMm, qtWords[i].xMinMm, 0.01);
            EXPECT_NEAR(ownWords[i].xMaxMm, qtWords[i].xMaxMm, 0.01);
            EXPECT_NEAR(ownWords[i].yMinMm, qtWords[i].yMinMm, 0.01);
            EXPECT_NEAR(ownWords[i].yMaxMm, qtWords[i].yMaxMm, 0.01);
        }
    }
}

TEST_F(PdfPrinterTest, TabsAndControlCharactersMoveNoText) {
    QTemporaryDir dir;
    QFile file(dir.filePath("tabs.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    PdfPrinter p(file, QPageSize(QPageSize::A4));
    p.setFontName("times new roman");
    p.setFontSize(10);
    for (auto [y, text] : {std::pair{60.f, "A\tB"},
                           {70.f, "A\x01\x1f\x7f"
                                  "B"}}) {
        p.setCurrentX(60);
        p.setCurrentY(y);
        p.Print(QString::fromLatin1(text));
    }
    p.finish();
    const auto words = pdfprobe::words(file.fileName());
    // Liberation Serif has no glyphs for the tab or the other control characters: each is a space's width,
    // as on the Qt surface.
    std::vector<pdfprobe::Word> a;
    for (const auto& word : words)
        if (word.text.startsWith('A') || word.text == "B")
            a.push_back(word);
    ASSERT_EQ(a.size(), 4u) << words.size();
    constexpr double kEmMm = 10 * 25.4 / 72;
    // Liberation Serif: A 1479, space 512, B 1366 units of 2048.
    EXPECT_EQ(a[0].text, "A");
    EXPECT_EQ(a[1].text, "B");
    EXPECT_NEAR(a[1].xMinMm - a[0].xMinMm, (1479 + 512) / 2048.0 * kEmMm, 0.02);
    EXPECT_NEAR(a[0].yMinMm, 60, 0.1);
    EXPECT_EQ(a[2].text, "A");
    EXPECT_EQ(a[3].text, "B");
    EXPECT_NEAR(a[3].xMinMm - a[2].xMinMm, (1479 + 3 * 512) / 2048.0 * kEmMm, 0.02);
    EXPECT_NEAR(a[2].yMinMm, 70, 0.1);
}

TEST_F(PdfPrinterTest, SameBytesWhateverTheNumberOfThreads) {
    const Drawing sheets = [](Printer& p) {
        job(true, gtinLines(200), 3, 8, 40)(p);
        p.NewPage();
        job(false, {"CODE39", "abc", "Ünïcödé"}, 3, 8, 5)(p);
    };
    const QByteArray one = ownBytes(sheets, 1);
    ASSERT_GT(one.size(), 1000);
    for (int threads : {2, 5, 16})
        EXPECT_TRUE(ownBytes(sheets, threads) == one) << threads << " threads";
}

TEST_F(PdfPrinterTest, EveryFillOfASymbolsBarsHoldsSeveralBars) {
    // Viewers (poppler, as Acrobat does) move the edges of a fill of one lone rectangle to whole pixels: a
    // symbol's bars must not reach them one by one, or they print otherwise than a printer fills its dots.
    for (const auto& [name, draw] : {std::pair{"GTIN-13", job(true, gtinLines(30), 3, 8, 40)},
                                     {"Code 39", job(false, {"CODE39", "A", "XYZ-42 7"}, 3, 8, 5)}}) {
        SCOPED_TRACE(name);
        int fills = 0, lone = 0, boxes = 0;
        for (const QByteArray& stream : pdfprobe::inflatedStreamList(ownBytes(draw, 1))) {
            int inPath = 0;
            for (const QByteArray& token : stream.simplified().split(' ')) {
                if (token == "re") {
                    ++inPath;
                    ++boxes;
                } else if (token == "f") {
                    ++fills;
                    lone += inPath == 1;
                    inPath = 0;
                }
            }
        }
        EXPECT_GT(fills, 1);
        EXPECT_GT(boxes, 2 * fills - 1);
        EXPECT_EQ(lone, 0);
    }
}

TEST_F(PdfPrinterTest, ValidForQpdfAndReadByPopplerMupdfAndGhostscript) {
    Written w;
    writeBoth(job(true, gtinLines(24), 3, 8, 40), w);
    EXPECT_EQ(run("qpdf", {"--check", w.own}), 0);
    // Every reader renders it; zbar reads all 24 symbols from each picture.
    const QString poppler = w.dir.filePath("poppler"), mupdf = w.dir.filePath("mupdf.png"),
                  gs = w.dir.filePath("gs.png");
    ASSERT_EQ(run("pdftoppm", {"-r", "300", "-aa", "no", "-aaVector", "no", "-gray", "-png", "-singlefile",
                               w.own, poppler}),
              0);
    ASSERT_EQ(run("mutool", {"draw", "-q", "-r", "300", "-c", "gray", "-o", mupdf, w.own, "1"}), 0);
    ASSERT_EQ(run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r300",
                         "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1", "-sOutputFile=" + gs, w.own}),
              0);
    QStringList expected = gtinLines(24);
    expected.sort();
    for (const QString& image : {poppler + ".png", mupdf, gs}) {
        SCOPED_TRACE(image.toStdString());
        EXPECT_EQ(zbar(image), expected);
    }
}

TEST_F(PdfPrinterTest, TextIsEmbeddedAndExtractsAsTyped) {
    // Latin, Greek and CJK characters: the CJK ones come from a fallback face, embedded as well.
    const QStringList lines{"4006381333931", "Ünïcödé", "ΑΒΓ", "日本"};
    const Drawing draw = [&](Printer& p) {
        p.setFontName("times new roman");
        p.setFontSize(10);
        for (qsizetype k = 0; k < lines.size(); ++k) {
            p.setCurrentX(20);
            p.setCurrentY(float(20 + 10 * k));
            p.Print(lines[k]);
        }
    };
    Written w;
    writeBoth(draw, w);
    QStringList got;
    for (const auto& word : pdfprobe::words(w.own))
        got << word.text;
    EXPECT_EQ(got, lines);
    QProcess fonts;
    fonts.start("pdffonts", {w.own});
    fonts.waitForFinished();
    const QList<QByteArray> rows = fonts.readAllStandardOutput().split('\n').mid(2);
    int listed = 0;
    for (const QByteArray& row : rows) {
        if (row.trimmed().isEmpty())
            continue;
        ++listed;
        // Embedded, a subset, with a text mapping.
        EXPECT_TRUE(row.contains("yes yes yes")) << row.toStdString();
    }
    EXPECT_GE(listed, 1);
    EXPECT_TRUE(pdfprobe::fonts(w.own).join(' ').contains("LiberationSerif"));
}

TEST_F(PdfPrinterTest, ALabelFaceOfType1OutlinesPrintsFromATrueTypeFaceOfItsFamily) {
    // Qt draws Nimbus Roman (installed with Ghostscript) from its Type 1 file; the PDF takes the same
    // characters from a TrueType face, where it once refused the run.
    const QRawFont nimbus = QRawFont::fromFont(QFont("Nimbus Roman"));
    if (nimbus.familyName() != "Nimbus Roman" || !nimbus.fontTable("head").isEmpty())
        GTEST_SKIP() << "Qt has no Type 1 face of Nimbus Roman here";
    QTemporaryDir dir;
    QFile file(dir.filePath("type1.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    PdfPrinter p(file, QPageSize(QPageSize::A4));
    p.setFontName("Nimbus Roman");
    p.setFontSize(10);
    p.setCurrentX(20);
    p.setCurrentY(20);
    p.Print("AMZ 4006381");
    p.finish();
    file.close();
    EXPECT_EQ(run("qpdf", {"--check", file.fileName()}), 0);
    QStringList got;
    for (const auto& word : pdfprobe::words(file.fileName()))
        got << word.text;
    EXPECT_EQ(got, (QStringList{"AMZ", "4006381"}));
    // Ink where the text stands: 11 characters of 10-point type from 20 mm, about 24 mm wide.
    const pdfprobe::Raster page = pdfprobe::renderPage(file.fileName(), 1, 300, QRectF(15, 15, 40, 10));
    int dark = 0;
    for (double x = 20; x < 44; x += 0.1)
        for (double y = 20; y < 24; y += 0.1)
            dark += page.grey(x, y) >= 0 && page.grey(x, y) < 128;
    EXPECT_GT(dark, 200);
}

TEST_F(PdfPrinterTest, NothingDrawnWritesNothingAndAbortStops) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        PdfPrinter p(buffer, QPageSize(QPageSize::A4));
        p.NewPage();
        p.setFontName("times new roman");
        p.setCurrentX(5);
        p.finish();
        EXPECT_FALSE(p.documentBegun());
    }
    EXPECT_EQ(buffer.size(), 0);
    PdfPrinter p(buffer, QPageSize(QPageSize::A4));
    p.Line(25, 25, 35, 35, kBlack);
    p.abort();
    EXPECT_THROW(p.Line(25, 25, 35, 35, kBlack), RuntimeError);
}

TEST_F(PdfPrinterTest, ASinkThatRefusesIsAPrinterError) {
    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) << "/dev/full is needed";
    PdfPrinter p(full, QPageSize(QPageSize::A4), 2);
    try {
        job(true, gtinLines(100), 3, 8, 40)(p);
        p.finish();
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::PrinterError);
        EXPECT_TRUE(e.description().contains("cannot write the PDF")) << e.description().toStdString();
    }
}

} // namespace

namespace {

// Only finish() completes the document: destroyed while drawing (an exception no one names on the way out),
// the surface writes no cross-reference and no end, so no reader takes a half sheet for a whole one.
TEST_F(PdfPrinterTest, ADocumentLeftUnfinishedGetsNoEnd) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            PdfPrinter p(buffer, QPageSize(QPageSize::A4), threads);
            job(true, gtinLines(100), 3, 8, 40)(p);
            EXPECT_TRUE(p.documentBegun());
        }
        EXPECT_FALSE(buffer.data().contains("startxref")) << buffer.data().right(200).toStdString();
        EXPECT_FALSE(buffer.data().contains("%%EOF"));
    }
}

} // namespace
