// The Qt surface: a real PDF (and PNG pages) read back with poppler, against what the recording surface saw.
#include "frame/core/errors.h"
#include "frame/job/draw_modules.h"
#include "frame/printing/qt_printer.h"
#include "frame/testing/recording_printer.h"
#include "support/pdf_probe.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Liberation Serif, from its head, hhea and OS/2 tables: 2048 units an em, ascender 1825, cap height 1341.
constexpr double kEmMm10pt = 10 * 25.4 / 72; // 3.5278 mm
constexpr double kAscentMm = 1825.0 / 2048 * kEmMm10pt;
constexpr double kCapHeightMm = 1341.0 / 2048 * kEmMm10pt; // 2.3099 mm

// The same drawing on any surface: two symbols (one per renderer variant), a white box over a black one,
// a white box on bare paper, a box and a text wholly off the page, text, then a second page.
void drawSample(Printer& p) {
    Module1::SettingsRecord settings;
    settings.LineThickness = 0.5f;
    LabelState state;
    state.CursorX = 25;
    state.CursorY = 20;
    LabelContext ean{p, state, settings, kFixedWidthRenderer};
    DrawModules("101", ean);
    DrawModules("0001101", ean);
    DrawModules("0100111", ean);
    DrawModules("01010", ean);
    state.CursorX = 25;
    state.CursorY = 40;
    LabelContext c39{p, state, settings, kSettableWidthRenderer};
    DrawModules("100101101101", c39);
    DrawModules("110100101011", c39);
    p.Line(100, 100, 110, 110, kBlack);
    p.Line(103, 103, 107, 107, kWhite);
    p.Line(150, 100, 160, 110, kWhite);
    p.Line(300, 20, 310, 30, kBlack);
    p.setFontName("times new roman");
    p.setFontSize(10);
    p.setCurrentX(30);
    p.setCurrentY(60);
    p.Print("H");
    p.setCurrentX(60);
    p.setCurrentY(60);
    p.Print("4006381");
    p.setCurrentX(20);
    p.setCurrentY(400);
    p.Print("offpage");
    p.NewPage();
    p.Line(10, 10, 20, 15, kBlack);
}

struct Sample {
    QTemporaryDir dir;
    QString pdf;
    RecordingPrinter recorded;
    Sample() : pdf(dir.filePath("sample.pdf")) {
        drawSample(recorded);
        auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
        drawSample(*qt);
        qt->finish();
    }
};

TEST(QtPrinter, BoxesLandWhereTheRecordingSurfaceSaysInMillimetres) {
    Sample s;
    ASSERT_EQ(pdfprobe::pageCount(s.pdf), 2);
    // A4 full page, zero margins.
    const pdfprobe::Raster whole = pdfprobe::renderPage(s.pdf, 1, 254);
    EXPECT_NEAR(whole.image.width(), 2100, 1);
    EXPECT_NEAR(whole.image.height(), 2970, 1);
    constexpr int dpi = 1016; // 40 pixels a millimetre
    const pdfprobe::Raster page1 = pdfprobe::renderPage(s.pdf, 1, dpi, QRectF(0, 0, 170, 120));
    const pdfprobe::Raster page2 = pdfprobe::renderPage(s.pdf, 2, dpi, QRectF(0, 0, 40, 40));
    ASSERT_FALSE(page1.image.isNull());
    ASSERT_FALSE(page2.image.isNull());

    auto black = [](int g) { return g >= 0 && g < 64; };
    auto white = [](int g) { return g > 192; };
    const double in = 0.06; // mm inside each edge: more than a pixel and the 5 um rounding
    for (const RecordedBox& b : s.recorded.boxes()) {
        if (b.x1 >= 210)
            continue; // off the page
        SCOPED_TRACE(testing::Message() << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2);
        const pdfprobe::Raster& img = b.sheet == 1 ? page1 : page2;
        const double xm = (b.x1 + b.x2) / 2, ym = (b.y1 + b.y2) / 2;
        for (auto [x, y] : {std::pair{b.x1 + in, ym}, {b.x2 - in, ym}, {xm, b.y1 + in}, {xm, b.y2 - in}}) {
            const int g = img.grey(x, y);
            if (b.colour == kBlack)
                EXPECT_TRUE(black(g)) << "at " << x << "," << y << " grey " << g;
            else
                EXPECT_TRUE(white(g)) << "at " << x << "," << y << " grey " << g;
        }
    }
    // Outside the symbols' edges the paper is bare: left of the first bar, right of the last, below the
    // guards.
    EXPECT_TRUE(white(page1.grey(25 - in, 25)));
    EXPECT_TRUE(black(page1.grey(25 + in, 31.9)));
    EXPECT_TRUE(white(page1.grey(25 + in, 32 + in)));
    // The white box painted over the black one, the bare white one left as paper.
    EXPECT_TRUE(white(page1.grey(105, 105)));
    EXPECT_TRUE(black(page1.grey(102.9, 105)));
    EXPECT_TRUE(white(page1.grey(155, 105)));
    EXPECT_TRUE(black(page2.grey(10 + in, 15 - in)));
    EXPECT_TRUE(white(page2.grey(10 - in, 12)));
}

TEST(QtPrinter, ControlCharactersTakeASpaceAndMoveNothing) {
    // Liberation Serif's advances (hmtx, 2048 units an em): space 512, "A" 1479, "B" 1366, "É" 1251. It
    // has no glyph of its own for a control character, so each takes a space's width; a tab jumps to no
    // tab stop. Each text starts at x = 30 mm.
    const double space = 512.0 / 2048 * kEmMm10pt, ab = (1479.0 + 1366) / 2048 * kEmMm10pt;
    const double eAcuteB = (1251.0 + 1366) / 2048 * kEmMm10pt;
    const struct {
        const char* name;
        QString text;
        double firstLeftMm, lastRightMm; // of the first and the last word poppler finds
    } cases[] = {
        {"leading tab", "\tAB", 30 + space, 30 + space + ab},
        {"tab between", "A\tB", 30, 30 + space + ab},
        {"C0 control",
         QString::fromUtf8("A\x01"
                           "B"),
         30, 30 + space + ab},
        {"DEL",
         QString::fromUtf8("\x7f"
                           "AB"),
         30 + space, 30 + space + ab},
        {"C1 control", QStringLiteral("A") + QChar(0x85) + QStringLiteral("B"), 30, 30 + space + ab},
        // A letter beyond ASCII takes the toolkit's layout; the tab still takes a space.
        {"laid-out text with a tab", QStringLiteral("\u00C9\tB"), 30, 30 + space + eAcuteB},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath("text.pdf");
        auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
        qt->setFontName("times new roman");
        qt->setFontSize(10);
        qt->setCurrentX(30);
        qt->setCurrentY(60);
        qt->Print(c.text);
        qt->finish();
        const auto words = pdfprobe::words(pdf);
        ASSERT_FALSE(words.empty());
        EXPECT_NEAR(words.front().xMinMm, c.firstLeftMm, 0.05);
        EXPECT_NEAR(words.back().xMaxMm, c.lastRightMm, 0.05);
        EXPECT_NEAR(words.front().yMinMm, 60, 0.1);
    }
}

TEST(QtPrinter, TextTopIsTheCurrentPositionAndTenPointsAreTenPoints) {
    Sample s;
    const auto words = pdfprobe::words(s.pdf);
    ASSERT_EQ(words.size(), 2u); // the text below the page is dropped
    EXPECT_EQ(words[1].text, "4006381");
    for (const auto& w : words) {
        SCOPED_TRACE(w.text.toStdString());
        // poppler's box top is the baseline less the font's ascent: the top of the character cell.
        EXPECT_NEAR(w.yMinMm, 60, 0.1);
        EXPECT_NEAR(w.xMinMm, w.text == "H" ? 30 : 60, 0.1);
    }
    // Liberation Serif's digits are half an em wide (hmtx 1024 of 2048 units).
    EXPECT_NEAR(words[1].xMaxMm - words[1].xMinMm, 7 * 0.5 * kEmMm10pt, 0.05);
    EXPECT_TRUE(pdfprobe::fonts(s.pdf).join(' ').contains("LiberationSerif"))
        << pdfprobe::fonts(s.pdf).join(' ').toStdString();

    // The ink of "H" spans the cap height, its top one ascent less a cap height below the current position.
    constexpr int dpi = 2032; // 80 pixels a millimetre
    const pdfprobe::Raster page = pdfprobe::renderPage(s.pdf, 1, dpi, QRectF(29, 58, 6, 8));
    ASSERT_FALSE(page.image.isNull());
    int top = -1, bottom = -1;
    for (int y = int(59 * 80); y < int(66 * 80); ++y) {
        bool ink = false;
        for (int x = int(29.5 * 80); x < int(34 * 80) && !ink; ++x)
            ink = page.grey(x / 80.0, y / 80.0) >= 0 && page.grey(x / 80.0, y / 80.0) < 128;
        if (ink) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    ASSERT_GE(top, 0);
    const double topMm = top / 80.0, heightMm = (bottom + 1 - top) / 80.0;
    EXPECT_NEAR(heightMm, kCapHeightMm, 0.1);
    EXPECT_NEAR(topMm, 60 + kAscentMm - kCapHeightMm, 0.1);
}

TEST(QtPrinter, TextWithoutTheProgramsFontSubstitution) {
    // The programs install "times new roman" -> Liberation Serif at start; the surface does not rely on it.
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        QFont::removeSubstitutions("times new roman");
        if (installed)
            QFont::insertSubstitution("times new roman", "Liberation Serif");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("t.pdf");
        auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
        qt->setFontName("times new roman");
        qt->setFontSize(10);
        qt->setCurrentX(20);
        qt->setCurrentY(20);
        qt->Print("0123456789");
        qt->finish();
        EXPECT_TRUE(pdfprobe::fonts(pdf).join(' ').contains("LiberationSerif"));
    }
    QFont::removeSubstitutions("times new roman");
}

TEST(QtPrinter, NothingDrawnMakesNoDocument) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("none.pdf");
    {
        auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
        qt->setScaleMode(6);
        qt->NewPage();
        qt->setFontName("times new roman");
        qt->setCurrentX(5);
        qt->finish();
        EXPECT_FALSE(qt->documentBegun());
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST(QtPrinter, PageRequestBeforeAnyDrawingWastesNoSheet) {
    // LabelsPerRow 0 with TotalRows 1: the job requests a page before its first label.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("first.pdf");
    auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
    qt->NewPage();
    qt->Line(25, 25, 35, 35, kBlack);
    qt->NewPage(); // a trailing request adds no empty sheet either
    qt->finish();
    EXPECT_EQ(qt->pages(), 1);
    ASSERT_EQ(pdfprobe::pageCount(pdf), 1);
    const pdfprobe::Raster page = pdfprobe::renderPage(pdf, 1, 254);
    EXPECT_LT(page.grey(30, 30), 64);
    EXPECT_GE(page.grey(30, 30), 0);
}

TEST(QtPrinter, AbortDiscardsTheFile) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("gone.pdf");
    auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
    qt->Line(25, 25, 35, 35, kBlack);
    EXPECT_TRUE(QFileInfo::exists(pdf));
    qt->abort();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_THROW(qt->Line(25, 25, 35, 35, kBlack), RuntimeError);
}

TEST(QtPrinter, UnwritableFileIsAPrinterError) {
    QTemporaryDir dir;
    auto qt = QtPrinter::pdfFile(dir.filePath("no/such/dir/x.pdf"), QPageSize(QPageSize::A4));
    qt->NewPage(); // no document yet, so nothing fails
    try {
        qt->Line(25, 25, 35, 35, kBlack);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::PrinterError);
        EXPECT_TRUE(e.description().contains("x.pdf")) << e.description().toStdString();
    }
}

TEST(QtPrinter, MergedRunsAndOnlyTheNeededWhiteBoxesReachThePdf) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("runs.pdf");
    auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
    Module1::SettingsRecord settings;
    LabelState state;
    state.CursorX = 25;
    state.CursorY = 20;
    LabelContext ctx{*qt, state, settings, kFixedWidthRenderer};
    // 1110011 0111000: three black runs (3, 2 and 3 modules wide) on bare paper.
    DrawModules("1110011", ctx);
    DrawModules("0111000", ctx);
    // A white box over the first run must be painted.
    qt->Line(25.1f, 21, 25.2f, 22, kWhite);
    // Corners between device units round to whole ones (5080 dpi: 2.5 um), which print as short integers.
    qt->Line(30.0013f, 40, 31, 41.0024f, kBlack);
    qt->finish();
    const QByteArray content = pdfprobe::inflatedStreams(pdf);
    EXPECT_EQ(content.count(" re\n"), 3 + 1 + 1) << content.left(2000).toStdString();
    // Black boxes are written unit-high under their row's translate-and-scale (top, height).
    EXPECT_TRUE(content.contains("1 0 0 200 0 8000 cm\n6000 0 200 1 re\n"))
        << content.left(2000).toStdString();
    // 200 units a millimetre: the first run is 3 x 0.325 = 0.975 mm wide and 10 mm high.
    EXPECT_TRUE(content.contains("1 0 0 2000 0 4000 cm\n5000 0 195 1 re\n"))
        << content.left(2000).toStdString();
}

TEST(QtPrinter, PngPagesAtTheirResolution) {
    QTemporaryDir dir;
    auto path = [&](int n) { return dir.filePath(QStringLiteral("page-%1.png").arg(n)); };
    auto qt = QtPrinter::pngPages(path, QPageSize(QPageSize::A4), 254);
    RecordingPrinter recorded;
    drawSample(*qt);
    qt->finish();
    ASSERT_TRUE(QFileInfo::exists(path(1)));
    ASSERT_TRUE(QFileInfo::exists(path(2)));
    EXPECT_FALSE(QFileInfo::exists(path(3)));
    const QImage p1 = QImage(path(1)).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_NEAR(p1.width(), 2100, 1);
    EXPECT_NEAR(p1.height(), 2970, 1);
    EXPECT_LT(pdfprobe::greyAt(p1, 254, 25.1, 25), 64);  // first guard bar
    EXPECT_GT(pdfprobe::greyAt(p1, 254, 25.5, 25), 192); // the space after it
    EXPECT_GT(pdfprobe::greyAt(p1, 254, 105, 105), 192); // white over black
    EXPECT_LT(pdfprobe::greyAt(p1, 254, 101, 101), 64);
    const QImage p2 = QImage(path(2)).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_LT(pdfprobe::greyAt(p2, 254, 15, 12), 64);
    EXPECT_GT(pdfprobe::greyAt(p2, 254, 25, 25), 192);
}

} // namespace

namespace {

// A white box is left out only over bare paper: over earlier text, an earlier label's bars, or a crowded
// part of the page, it must be painted.
TEST(QtPrinter, WhiteBoxesOverAnythingDrawnEarlierArePainted) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("white.pdf");
    auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
    // Text, then a white box over its middle.
    qt->setFontName("times new roman");
    qt->setFontSize(10);
    qt->setCurrentX(20);
    qt->setCurrentY(20);
    qt->Print("8888888888");
    qt->Line(20, 20, 40, 30, kWhite);
    // Two labels overlapping: the second one's spaces fall on the first one's bars.
    Module1::SettingsRecord settings;
    LabelState state;
    LabelContext ctx{*qt, state, settings, kFixedWidthRenderer};
    state.CursorX = 20;
    state.CursorY = 50;
    DrawModules("1111111111", ctx);
    state.CursorX = 20;
    DrawModules("0000011111", ctx);
    // A crowded bucket: many thin bars stacked in one place, then white over all of them.
    for (int i = 0; i < 40; ++i)
        qt->Line(100 + i * 0.01f, 100, 100.5f + i * 0.01f, 103, kBlack);
    qt->Line(99, 99, 102, 104, kWhite);
    qt->finish();

    const pdfprobe::Raster r = pdfprobe::renderPage(pdf, 1, 508, QRectF(10, 10, 100, 100));
    ASSERT_FALSE(r.image.isNull());
    for (double x = 20.2; x < 39.9; x += 0.2)
        for (double y = 20.2; y < 29.9; y += 0.5)
            ASSERT_GT(r.grey(x, y), 192) << x << "," << y;
    EXPECT_GT(r.grey(20 + 2.5 * 0.325, 55), 192); // covered by the second label's spaces
    EXPECT_LT(r.grey(20 + 7.5 * 0.325, 55), 64);
    EXPECT_GT(r.grey(100.2, 101), 192);
    EXPECT_GT(r.grey(100.9, 101), 192);
}

} // namespace

namespace {

TEST(QtPrinter, BoxesAndTextWhollyOffThePageNeverReachThePdf) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("off.pdf");
    auto qt = QtPrinter::pdfFile(pdf, QPageSize(QPageSize::A4));
    qt->Line(10, 10, 20, 20, kBlack);      // on the page
    qt->Line(210, 10, 220, 20, kBlack);    // starts at the right edge
    qt->Line(-20, 10, 0, 20, kBlack);      // ends at the left edge
    qt->Line(10, 297.5f, 20, 300, kBlack); // below
    qt->Line(10, -5, 20, -0.5f, kBlack);   // above
    qt->Line(205, 290, 215, 300, kBlack);  // partly on the page: kept
    qt->setFontName("times new roman");
    qt->setFontSize(10);
    for (auto [x, y] : {std::pair{250.f, 20.f}, {20.f, 300.f}, {20.f, -10.f}, {-80.f, 20.f}}) {
        qt->setCurrentX(x);
        qt->setCurrentY(y);
        qt->Print("0123456789");
        qt->setCurrentX(x);
        qt->setCurrentY(y);
        qt->Print("ABC");
    }
    qt->finish();
    const QByteArray content = pdfprobe::inflatedStreams(pdf);
    EXPECT_EQ(content.count(" re\n"), 2) << content.left(3000).toStdString();
    EXPECT_EQ(content.count("BT\n"), 0) << content.left(3000).toStdString();
}

TEST(QtPrinter, PngPagesOverThePixelLimitAreRefusedBeforeDrawing) {
    // At 72 dpi a point is a pixel: 25000 x 40000 points is exactly 1000 million pixels, one more row is
    // over; A4 at 2400 dpi (19833 x 28067) is far under.
    auto points = [](int w, int h) { return QPageSize(QSize(w, h), QString(), QPageSize::ExactMatch); };
    EXPECT_FALSE(pngPageRefusal(points(25000, 40000), 72).has_value());
    EXPECT_FALSE(pngPageRefusal(QPageSize(QPageSize::A4), 2400).has_value());
    EXPECT_EQ(pngPageRefusal(points(25000, 40001), 72).value_or(QString()),
              "a PNG page of 25000 x 40001 pixels is over the limit of 1000 million pixels");
    auto mm = [](double w, double h) {
        return QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    };
    // 1000 x 1000 mm at 2400 dpi: 1000 / 25.4 x 2400 = 94488 pixels a side, 8.9 GB.
    int handedOver = 0;
    auto qt = QtPrinter::pngSink([&](int, const QByteArray&) { ++handedOver; }, {}, mm(1000, 1000), 2400);
    try {
        qt->Line(10, 10, 20, 20, 0);
        qt->finish();
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::PrinterError);
        EXPECT_TRUE(e.description().contains(
            "a PNG page of 94488 x 94488 pixels is over the limit of 1000 million pixels"))
            << e.description().toStdString();
    }
    qt->abort();
    EXPECT_EQ(handedOver, 0);
}

} // namespace

namespace {

// Only finish() completes a document. A surface destroyed while drawing (an exception no one names on the
// way out) discards it: no file, no page handed over. (A queue's job: tests/frame/windows.)
TEST(QtPrinter, ADocumentLeftUnfinishedIsDiscarded) {
    QTemporaryDir dir;
    const QString file = dir.filePath("file.pdf");
    {
        auto qt = QtPrinter::pdfFile(file, QPageSize(QPageSize::A4));
        drawSample(*qt);
    }
    EXPECT_FALSE(QFileInfo::exists(file));

    // PNG pages: the last page never goes to the sink, and any handed over before are discarded.
    QList<int> handed;
    int discarded = 0;
    {
        auto qt = QtPrinter::pngSink([&](int page, const QByteArray&) { handed << page; },
                                     [&] { ++discarded; }, QPageSize(QPageSize::A6), 50);
        drawSample(*qt);
    }
    EXPECT_FALSE(handed.contains(2)) << handed.size();
    EXPECT_EQ(discarded, 1);
}

} // namespace
