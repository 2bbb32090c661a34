// labelsheet's PDF from separate runs: the same bytes with one thread and with several, run after run, also
// for text that needs fallback faces (each process orders Qt's internal tables anew); a valid file; PNG pages
// that show what the PDF shows. Text that no face shows, or only a face the writer cannot embed, or only
// shaped glyphs: printed as the PNG shows it and extracted as typed by other readers; no font at all: a clear
// error.
#include "support/pdf_probe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray sheet(const QString& dir, const QString& name, const QStringList& extra, const QByteArray& data,
                 int* status = nullptr, QByteArray* errors = nullptr) {
    const QString pdf = dir + "/" + name;
    QProcess p;
    p.start(LABELSHEET_EXE,
            QStringList{"--symbology", "code39", "--data", "-", "--labels-per-row", "2", "--rows", "3",
                        "--top", "15", "--left", "10", "--hgap", "5", "--vpitch", "30", "-o", pdf} +
                extra);
    p.write(data);
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    if (status)
        *status = finished ? p.exitCode() : -1;
    if (errors)
        *errors = p.readAllStandardError();
    if (!finished || p.exitCode() != 0)
        return {};
    QFile f(pdf);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program's standard output, or "(failed)".
QString output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("(failed)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page's text as poppler, MuPDF and Ghostscript extract it, without the marks that tell a reader's
// direction of writing (poppler wraps right-to-left text in them).
struct Extracted {
    QString poppler, mupdf, ghostscript;
};
Extracted extract(const QString& pdf) {
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]"));
    Extracted e{
        output("pdftotext", {pdf, "-"}), output("mutool", {"draw", "-q", "-F", "txt", pdf}),
        output("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-sOutputFile=-", pdf})};
    for (QString* s : {&e.poppler, &e.mupdf, &e.ghostscript})
        s->remove(marks);
    return e;
}

bool qpdfClean(const QString& pdf) {
    QProcess check;
    check.start("qpdf", {"--check", pdf});
    return check.waitForFinished(60000) && check.exitStatus() == QProcess::NormalExit &&
           check.exitCode() == 0;
}

// The columns (in pixels) where the first text under the first symbol of a grey page has ink: below the bars,
// from the first row with ink after the bars' end to the next blank row.
std::vector<bool> textColumns(const QImage& page) {
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    auto inkRow = [&](int y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (row[x] < 128)
                return true;
        return false;
    };
    int y = 0;
    while (y < grey.height() && !inkRow(y))
        ++y; // the bars' top
    while (y < grey.height() && inkRow(y))
        ++y; // their end
    while (y < grey.height() && !inkRow(y))
        ++y; // the text's top
    std::vector<bool> columns(size_t(grey.width()), false);
    for (; y < grey.height() && inkRow(y); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (row[x] < 128)
                columns[size_t(x)] = true;
    }
    return columns;
}

// The runs of inked columns: one per glyph where glyphs stand apart.
std::vector<std::pair<int, int>> inkRuns(const std::vector<bool>& columns) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < int(columns.size()); ++x) {
        if (!columns[size_t(x)])
            continue;
        int end = x;
        while (end < int(columns.size()) && columns[size_t(end)])
            ++end;
        runs.emplace_back(x, end);
        x = end;
    }
    return runs;
}

// Left and right edge, in pixels, of the dark pixels in the band of rows [topMm, bottomMm).
std::pair<int, int> darkExtent(const QImage& image, int dpi, double topMm, double bottomMm) {
    const double px = dpi / 25.4;
    int left = image.width(), right = -1;
    for (int y = int(topMm * px); y < int(bottomMm * px) && y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    return {left, right};
}

} // namespace

// Every output lays text out once, in the front end: a PNG page at 300 dpi and the PDF rendered at 300 dpi
// agree on each text's extent within 2 pixels (separate layouts at each resolution drifted 5 pixels on a
// 16-character line), and on every bar.
TEST(LabelsheetPdf, PngPagesShowTheTextWhereThePdfHasIt) {
    QTemporaryDir dir;
    // One label a row, rows 30 mm apart: bars from 15 mm, text under them.
    const QByteArray data = "ABCDEFGHIJKLMNOP\nHELLO-42\nWWWWWWWWWWWWWWWW\n1.2.3.4\n";
    auto run = [&](const QString& output, const QStringList& extra) {
        QProcess p;
        p.start(LABELSHEET_EXE,
                QStringList{"--symbology", "code39", "--data", "-", "--labels-per-row", "1", "--rows", "4",
                            "--top", "15", "--left", "10", "--vpitch", "30", "-o", dir.filePath(output)} +
                    extra);
        p.write(data);
        p.closeWriteChannel();
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(run("s.pdf", {}));
    ASSERT_TRUE(run("s.png", {"--dpi", "300"}));
    const QImage png = QImage(dir.filePath("s-1.png")).convertToFormat(QImage::Format_Grayscale8);
    const pdfprobe::Raster pdf = pdfprobe::renderPage(dir.filePath("s.pdf"), 1, 300);
    ASSERT_FALSE(png.isNull());
    ASSERT_FALSE(pdf.image.isNull());
    // The two pages may differ by a pixel at their far edges: the PDF's page is given in whole points.
    const int width = std::min(png.width(), pdf.image.width());
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // The text band: below the 10 mm bars of the row.
        const double top = 15 + 30 * row + 10.3, bottom = top + 5.5;
        const auto [pngLeft, pngRight] = darkExtent(png, 300, top, bottom);
        const auto [pdfLeft, pdfRight] = darkExtent(pdf.image, 300, top, bottom);
        ASSERT_GE(pngRight, 0);
        ASSERT_GE(pdfRight, 0);
        EXPECT_LE(std::abs(pngLeft - pdfLeft), 2);
        EXPECT_LE(std::abs(pngRight - pdfRight), 2);
        // The bars: the same pixels within one.
        pdfprobe::Raster pngBars{png.copy(0, int((15 + 30 * row) * 300 / 25.4), width, 100), 300};
        pdfprobe::Raster pdfBars{pdf.image.copy(0, int((15 + 30 * row) * 300 / 25.4), width, 100), 300};
        EXPECT_EQ(pdfprobe::compareMarks(pngBars, pdfBars, 1).unmatched, 0);
    }
}

// Pages have their own size, not one rounded to whole points: A4 is 595.276 x 841.890 pt, 100 x 150 mm is
// 100 x 150 mm; a PNG page is that size at its resolution, rounded once.
TEST(LabelsheetPdf, PagesHaveTheirExactSize) {
    QTemporaryDir dir;
    struct Case {
        const char* pageSize;
        double widthPt, heightPt;
    } cases[] = {{"A4", 210 / 25.4 * 72, 297 / 25.4 * 72}, {"100x150", 100 / 25.4 * 72, 150 / 25.4 * 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageSize);
        const QByteArray pdf = sheet(dir.path(), "p.pdf", {"--page-size", c.pageSize}, "ABC\n");
        ASSERT_FALSE(pdf.isEmpty());
        QProcess info;
        info.start("pdfinfo", {dir.filePath("p.pdf")});
        ASSERT_TRUE(info.waitForFinished(60000));
        const QString out = QString::fromLatin1(info.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)").match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), c.widthPt, 0.001);
        EXPECT_NEAR(m.captured(2).toDouble(), c.heightPt, 0.001);
    }
    QProcess p;
    p.start(LABELSHEET_EXE, {"--symbology", "code39", "--data", "-", "--page-size", "A4", "--dpi", "600",
                             "-o", dir.filePath("a4.png")});
    p.write("ABC\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(QImageReader(dir.filePath("a4-1.png")).size(), QSize(4961, 7016));
}

TEST(LabelsheetPdf, SameBytesEveryRunWhateverTheThreads) {
    QTemporaryDir dir;
    // Latin, Greek, CJK (a fallback face), replacement characters and a tab between plain codes; and runs of
    // several faces of which two of one face start at one place (a combining mark after a katakana). The
    // pages are composed in batches on several threads: these lines come first on later pages (past the
    // first batches, 1000 labels), where a batch composed ahead meets faces and glyphs the document has not
    // met yet.
    const QByteArray special =
        "CODE-39\n\xce\x91\xce\x92\xce\x93\n\xe6\x97\xa5\xe6\x9c\xac\n"
        "\xef\xbf\xbd\xef\xbf\xbdX\nA\tB\n" +
        QString::fromUcs4(U"\u0813\u2038K\u03EC\u30BB\u0304\uFB74\u00DD\u4E64\n").toUtf8();
    QByteArray plain;
    for (int k = 0; k < 400; ++k)
        plain += "CODE-" + QByteArray::number(k) + '\n';
    const QByteArray data = plain + special + plain + QByteArray("12345\n").repeated(20) + special + plain;
    const QByteArray first = sheet(dir.path(), "first.pdf", {}, data);
    ASSERT_FALSE(first.isEmpty());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        for (const char* threads : {"1", "2", "3", "8"})
            EXPECT_TRUE(sheet(dir.path(), "n.pdf", {"--threads", threads}, data) == first) << threads;
    }
    QProcess check;
    check.start("qpdf", {"--check", dir.filePath("first.pdf")});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}

TEST(LabelsheetPdf, ScriptsThatNoFaceShowsPrintAndExtractAsTyped) {
    // Devanagari, Bengali, Gurmukhi, Tamil, Khmer, Syriac, Thaana, Mandaic: no installed face has them, and
    // Qt draws them with a stand-in face that has no family. The text falls back to the label's face,
    // unshaped, and carries its characters for readers.
    QTemporaryDir dir;
    for (const char32_t c : {0x0915, 0x0980, 0x0A05, 0x0BB8, 0x1780, 0x0700, 0x0780, 0x0860}) {
        const QString line = QString::fromUcs4(&c, 1) + "1";
        SCOPED_TRACE(line.toStdString());
        int status = -1;
        QByteArray errors;
        ASSERT_FALSE(sheet(dir.path(), "script.pdf", {}, line.toUtf8() + "\n", &status, &errors).isEmpty())
            << "status " << status << ": " << errors.toStdString();
        EXPECT_TRUE(qpdfClean(dir.filePath("script.pdf")));
        const QString got = extract(dir.filePath("script.pdf")).poppler;
        // Poppler puts the digit of a right-to-left line (Syriac, Thaana, Mandaic) before its letter.
        const bool rightToLeft = line[0].direction() == QChar::DirR || line[0].direction() == QChar::DirAL;
        EXPECT_TRUE(rightToLeft ? got.contains(line[0]) && got.contains(u'1') : got.contains(line))
            << got.toStdString();
    }
}

TEST(LabelsheetPdf, NoFontAtAllIsAClearError) {
    // A server with no fonts: fontconfig's configuration names an empty folder.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("fonts"));
    QFile config(dir.filePath("fonts.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" +
                 dir.filePath("fonts").toUtf8() + "</dir><cachedir>" + dir.filePath("cache").toUtf8() +
                 "</cachedir></fontconfig>\n");
    config.close();
    for (const auto& [symbology, data] : {std::pair{"code39", "12345\n"}, {"gtin13", "4006381333931\n"}}) {
        SCOPED_TRACE(symbology);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FONTCONFIG_FILE", config.fileName());
        p.setProcessEnvironment(env);
        const QString pdf = dir.filePath(QString("%1.pdf").arg(symbology));
        p.start(LABELSHEET_EXE, {"--symbology", symbology, "--data", "-", "-o", pdf});
        p.write(data);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(errors.contains("cannot embed the font") && errors.contains("no font found"))
            << errors.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

TEST(LabelsheetPdf, CharactersOnlyAFaceThatCannotBeEmbeddedHasShowAsInThePng) {
    // Liberation Serif has neither character; Qt draws the integral from a Type 1 face, the atom from DejaVu
    // Sans. The writer embeds only TrueType outlines: the integral comes from a TrueType face that has it.
    QTemporaryDir dir;
    const QString line = QString::fromUtf8("\u222E \u269B");
    const QByteArray bytes = sheet(dir.path(), "symbols.pdf", {}, line.toUtf8() + "\n");
    ASSERT_FALSE(bytes.isEmpty());
    const QString pdf = dir.filePath("symbols.pdf");
    EXPECT_TRUE(qpdfClean(pdf));
    // Each character has a glyph of its own in the text mappings, and the missing-character glyph none.
    QString maps = QString::fromLatin1(pdfprobe::inflatedStreams(pdf));
    maps.remove("<000000><00FFFF>\nendcodespacerange");
    for (const char* code : {"222E", "269B"})
        EXPECT_TRUE(maps.contains(QRegularExpression(QString("<00(?!0000)[0-9A-F]{4}><%1>").arg(code))))
            << code;
    EXPECT_FALSE(maps.contains(QRegularExpression("<000000><[0-9A-F]+>")));
    const Extracted text = extract(pdf);
    for (const QString& got : {text.poppler, text.mupdf, text.ghostscript})
        for (const QChar c : {QChar(0x222E), QChar(0x269B)})
            EXPECT_TRUE(got.contains(c)) << got.toStdString();
    // Ink where the PNG has each glyph, and nowhere else.
    int status = -1;
    sheet(dir.path(), "symbols.png", {"--dpi", "300"}, line.toUtf8() + "\n", &status);
    ASSERT_EQ(status, 0);
    const QImage png(dir.filePath("symbols-1.png"));
    ASSERT_FALSE(png.isNull());
    ASSERT_EQ(output("pdftoppm", {"-r", "300", "-aa", "no", "-aaVector", "no", "-gray", "-png", "-singlefile",
                                  pdf, dir.filePath("rendered")}),
              QString());
    const QImage rendered(dir.filePath("rendered.png"));
    // Poppler rounds the page up to whole pixels, the PNG down: the same scale from the same corner.
    ASSERT_LE(std::abs(rendered.width() - png.width()), 1);
    const std::vector<std::pair<int, int>> expected = inkRuns(textColumns(png)),
                                           actual = inkRuns(textColumns(rendered));
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(actual.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        // The same place, though the integral's face differs from the PNG's: the glyphs overlap.
        EXPECT_LT(std::max(actual[k].first, expected[k].first),
                  std::min(actual[k].second, expected[k].second))
            << "glyph " << k << ": columns " << actual[k].first << "-" << actual[k].second << ", the PNG's "
            << expected[k].first << "-" << expected[k].second;
    }
}

TEST(LabelsheetPdf, ReadersExtractTheLabelsTextsAndNothingOfTheBars) {
    // Poppler takes the bars' empty actual text; MuPDF their fonts' text mapping (blanks); Ghostscript reads
    // neither and gives their codes, which are control characters. Printable characters are the labels' own.
    const struct {
        const char* symbology;
        QByteArray data;
        QStringList options;
    } cases[] = {
        // Every character, at a module of whole device units (bars as glyphs): more glyphs than there are
        // control characters below the space.
        {"code39", "0123456789\nABCDEFGHIJKLM\nNOPQRSTUVWXYZ\n-. $/+%\nQ\n", {"--line-thickness", "0.25"}},
        {"gtin13", "4006381333931\n5901234123457\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbology);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("labels.pdf");
        QProcess p;
        p.start(LABELSHEET_EXE,
                QStringList{"--symbology", c.symbology, "--data", "-", "--labels-per-row", "2", "--rows", "3",
                            "--top", "15", "--left", "10", "--hgap", "40", "--vpitch", "30", "-o", pdf} +
                    c.options);
        p.write(c.data);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        auto printable = [](const QString& text) {
            QString kept;
            for (const QChar ch : text)
                if (ch.isPrint() && !ch.isSpace())
                    kept += ch;
            std::sort(kept.begin(), kept.end());
            return kept;
        };
        const QString expected = printable(QString::fromLatin1(c.data));
        const Extracted text = extract(pdf);
        EXPECT_EQ(printable(text.poppler), expected) << text.poppler.toStdString();
        EXPECT_EQ(printable(text.mupdf), expected) << text.mupdf.toStdString();
        EXPECT_EQ(printable(text.ghostscript), expected) << text.ghostscript.toStdString();
    }
}

TEST(LabelsheetPdf, JoinedLettersExtractAsTyped) {
    // Arabic letters take joining forms that no character maps to: each stands for the letter shaped into it.
    QTemporaryDir dir;
    const QString line = QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627"); // marhaba
    // The same with its vowel marks, each a glyph of its own over its letter.
    const QString marked = QString::fromUtf8("\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u064B\u0627");
    ASSERT_FALSE(
        sheet(dir.path(), "arabic.pdf", {}, line.toUtf8() + "\n" + marked.toUtf8() + "\n").isEmpty());
    const QString pdf = dir.filePath("arabic.pdf");
    EXPECT_TRUE(qpdfClean(pdf));
    const Extracted text = extract(pdf);
    EXPECT_TRUE(text.poppler.contains(line)) << text.poppler.toStdString();
    EXPECT_TRUE(text.mupdf.contains(line)) << text.mupdf.toStdString();
    EXPECT_TRUE(text.mupdf.contains(marked)) << text.mupdf.toStdString();
    // Ghostscript writes the characters in the order they stand on the page, from the left.
    QString reversed = line;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_TRUE(text.ghostscript.contains(reversed)) << text.ghostscript.toStdString();
}
