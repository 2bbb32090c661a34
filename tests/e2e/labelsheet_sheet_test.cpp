// labelsheet on catalogue sheets as a user prints them: every label rendered without anti-aliasing, cut out
// along the sheet's figures that --list-sheets prints, read by zbar, its marks kept inside the label;
// --check on a line too long for its label; and the settings file that gives quarnel the same sheet.
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "gtin13/gtin13_symbology.h"
#include "support/child_test.h"
#include "support/pdf_probe.h"
#include "support/window_print.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QString out, err;
};

// LABELS_SHEET_DATABASES unset: the databases where the program looks for them.
const QString kWhereInstalled = QStringLiteral("\n");

// `databases`: the label databases to read (LABELS_SHEET_DATABASES), none by default; `config`: the
// configuration home, whose labelsheets/sheets.txt is the user's catalogue (none by default).
Outcome labelsheet(const QStringList& args, const QString& databases = QString(),
                   const QString& config = "/nonexistent/config") {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", "/nonexistent/cups.sock");
    // The installed catalogue only: no user's file and no label database of this machine.
    env.insert("XDG_CONFIG_HOME", config);
    if (databases == kWhereInstalled)
        env.remove("LABELS_SHEET_DATABASES");
    else
        env.insert("LABELS_SHEET_DATABASES", databases);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LABELSHEET_EXE), args);
    Outcome r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// GS1's check digit: weights 1 and 3 from the left over the first 12 digits.
QString withCheckDigit(const QString& twelve) {
    int sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += twelve[k].digitValue() * (k % 2 ? 3 : 1);
    return twelve + QString::number((10 - sum % 10) % 10);
}

// One sheet as --list-sheets prints it.
struct Sheet {
    int columns = 0, rows = 0;
    double w = 0, h = 0, left = 0, top = 0, hpitch = 0, vpitch = 0;
    QRectF label(int row, int column) const {
        return QRectF(left + column * hpitch, top + row * vpitch, w, h);
    }
};

std::pair<double, double> pairOf(const QString& field) {
    const QStringList p = field.split('x');
    return {p.value(0).toDouble(), p.value(1).toDouble()};
}

Sheet listedSheet(const QString& name, const QString& databases = QString()) {
    const Outcome r = labelsheet({"--list-sheets", name}, databases);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f.size() < 7 || f[0] != name)
            continue;
        Sheet s;
        const auto grid = pairOf(f[3]);
        s.columns = int(grid.first);
        s.rows = int(grid.second);
        std::tie(s.w, s.h) = pairOf(f[4]);
        std::tie(s.left, s.top) = pairOf(f[5]);
        std::tie(s.hpitch, s.vpitch) = pairOf(f[6]);
        return s;
    }
    ADD_FAILURE() << "no line for " << name.toStdString() << " in\n" << r.out.toStdString();
    return {};
}

// The page as a printer fills it: every pixel black or white, no anti-aliasing.
QImage renderAliased(const QString& pdf, int dpi) {
    // A 600 dpi A4 page is past Qt's default limit of 128 MB.
    QImageReader::setAllocationLimit(1024);
    QTemporaryDir dir;
    QProcess p;
    p.start("pdftoppm", {"-gray", "-aa", "no", "-aaVector", "no", "-r", QString::number(dpi), "-f", "1", "-l",
                         "1", "-singlefile", pdf, dir.filePath("page")});
    EXPECT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0);
    return QImage(dir.filePath("page.pgm")).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

TEST(LabelsheetSheet, ListsTheCatalogue) {
    const Outcome all = labelsheet({"--list-sheets"});
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    const QStringList lines = all.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(all.err,
              QStringLiteral("labelsheet: %1 sheets: %1 built-in, 0 user, 0 libreoffice, 0 glabels\n")
                  .arg(lines.size()));
    EXPECT_GE(lines.size(), 60);
    QStringList names;
    for (const QString& line : lines) {
        const QStringList f = line.split('\t');
        ASSERT_EQ(f.size(), 9) << line.toStdString();
        EXPECT_EQ(f[8], "built-in") << line.toStdString();
        names << f[0];
        EXPECT_TRUE(QRegularExpression("^(a4|a5|letter)$").match(f[2]).hasMatch()) << line.toStdString();
        for (int k = 3; k <= 6; ++k)
            EXPECT_TRUE(QRegularExpression("^[0-9.]+x[0-9.]+$").match(f[k]).hasMatch()) << line.toStdString();
    }
    EXPECT_TRUE(names.contains("a4-3x8-70x37"));
    EXPECT_TRUE(names.contains("a4-5x13-38.1x21.2"));
    // TEXT picks entries by any field: a maker's code here.
    const Outcome one = labelsheet({"--list-sheets", "l7651"});
    ASSERT_EQ(one.status, 0);
    EXPECT_TRUE(one.out.startsWith("a4-5x13-38.1x21.2\t")) << one.out.toStdString();
    const Outcome none = labelsheet({"--list-sheets", "no-such-sheet"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.trimmed(), "labelsheet: no sheet holds 'no-such-sheet'");
    const Outcome unknown = labelsheet({"--symbology", "gtin13", "--data", "x", "--sheet", "zz9", "--check"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.trimmed(), "labelsheet: unknown sheet 'zz9' (--list-sheets lists the known ones)");
}

TEST(LabelsheetSheet, ListingAUsersCatalogueEscapesItsControlCharacters) {
    // An entry whose description would set the terminal's title (ESC ] 0 ; ... BEL) and ring its bell.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("labelsheets")));
    writeFile(dir.filePath("labelsheets/sheets.txt"),
              "a4-2x2-90x120-mine\t-\ta4\t2x2\t90x120\t10x20\t100x130\tmine \x1b]0;owned\x07 \xc2\x9b"
              "2J\n");
    const Outcome r = labelsheet({"--list-sheets", "mine"}, {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "a4-2x2-90x120-mine\t-\ta4\t2x2\t90x120\t10x20\t100x130\tmine \\x1b]0;owned\\x07 "
                     "\\x9b2J\tuser\n");
}

TEST(LabelsheetSheet, ListsTheDatabasesSheetsWithWhereEachComesFrom) {
    QTemporaryDir dir;
    writeFile(dir.filePath("labels.xml"),
              "<?xml version='1.0' encoding='UTF-8'?>\n<manufacturers><manufacturer name=\"Testmaker A4\">"
              "<label id=\"L0\"><name>ZZ640 Shelf labels</name>"
              "<measure>S;6400;2700;6400;2700;900;1350;3;10;21000;29700</measure></label>"
              // The same as the built-in L7160: merged into it.
              "<label id=\"L1\"><name>L7160 Address</name>"
              "<measure>S;6604;3810;6350;3810;720;1515;3;7;21000;29700</measure></label>"
              "<label id=\"L2\"><name>ZZ641 "
              "Endless</name><measure>C;8890;2540;8890;2300;1105;0;1;1;11100;2540</measure>"
              "</label></manufacturer></manufacturers>\n");
    ASSERT_TRUE(QDir(dir.path()).mkpath("templates"));
    writeFile(
        dir.filePath("templates/test-templates.xml"),
        "<?xml version=\"1.0\"?>\n<Glabels-templates>\n"
        "<Template brand=\"Glmaker\" part=\"G300\" size=\"A4\" _description=\"Name badges\">"
        "<Label-rectangle id=\"0\" width=\"80mm\" height=\"50mm\">"
        "<Layout nx=\"2\" ny=\"5\" x0=\"18mm\" y0=\"13mm\" dx=\"95mm\" dy=\"55mm\"/></Label-rectangle>"
        "</Template>\n"
        "<Template brand=\"Glmaker\" part=\"G301\" size=\"A4\" _description=\"Round\">"
        "<Label-round id=\"0\" radius=\"20mm\"><Layout nx=\"4\" ny=\"6\" x0=\"16mm\" y0=\"13mm\" dx=\"46mm\" "
        "dy=\"46mm\"/></Label-round></Template>\n</Glabels-templates>\n");
    writeFile(dir.filePath("templates/broken.template"), "<Glabels-templates><Template brand=\"x\"");
    const QString databases = dir.filePath("labels.xml") + ":" + dir.filePath("templates");

    const Outcome builtIn = labelsheet({"--list-sheets"});
    const qsizetype ours = builtIn.out.count('\n');
    const Outcome all = labelsheet({"--list-sheets"}, databases);
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    const QStringList lines = all.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), ours + 2);
    EXPECT_EQ(
        all.err,
        QStringLiteral("labelsheet: warning: %1 line 1: not a readable label database (Premature end of "
                       "document.): left out\n"
                       "labelsheet: %2 sheets: %3 built-in, 0 user, 1 libreoffice, 1 glabels; from the "
                       "databases, left out: 1 the same as one listed, 1 round, oval, CD or other shapes, "
                       "1 continuous rolls\n")
            .arg(dir.filePath("templates/broken.template"))
            .arg(ours + 2)
            .arg(ours));
    EXPECT_TRUE(lines.contains("a4-3x10-64x27\tZZ640\ta4\t3x10\t64x27\t9x13.5\t64x27\t"
                               "Testmaker A4 ZZ640 Shelf labels\tlibreoffice"));
    EXPECT_TRUE(lines.contains("a4-2x5-80x50\tG300\ta4\t2x5\t80x50\t18x13\t95x55\tGlmaker G300 Name badges\t"
                               "glabels"));
    // The user's words find a database's sheet; --sheet takes its code, with a pack's count too.
    const Outcome found = labelsheet({"--list-sheets", "testmaker zz640"}, databases);
    EXPECT_TRUE(found.out.startsWith("a4-3x10-64x27\t")) << found.out.toStdString();
    EXPECT_EQ(found.out.count('\n'), 1);
    const Outcome check = labelsheet(
        {"--symbology", "gtin13", "--data", dir.filePath("labels.xml"), "--sheet", "g300-25", "--check"},
        databases);
    EXPECT_FALSE(check.err.contains("unknown sheet")) << check.err.toStdString();
}

// A user's own sheets where the programs keep them: labelsheet's file, the labels made in LibreOffice (its
// profile's registry) and glabels' user templates, each listed with where it comes from.
TEST(LabelsheetSheet, ListsTheUsersOwnSheetsOfEveryProgram) {
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath("labelsheets"));
    ASSERT_TRUE(QDir(config.path()).mkpath("libreoffice/4/user"));
    ASSERT_TRUE(QDir(config.path()).mkpath("libglabels/templates"));
    writeFile(config.filePath("labelsheets/sheets.txt"),
              "a4-2x2-90x90-mine\tMINE0\ta4\t2x2\t90x90\t10x10\t95x95\tmeasured on my sheet\n");
    writeFile(
        config.filePath("libreoffice/4/user/registrymodifications.xcu"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items "
        "xmlns:oor=\"http://openoffice.org/2001/registry\">"
        "<item oor:path=\"/org.openoffice.Office.Labels/Manufacturer\"><node oor:name=\"My shop\" "
        "oor:op=\"replace\"><node oor:name=\"_0\" oor:op=\"replace\"><prop oor:name=\"Name\"><value>MINE1 "
        "Shelf</value></prop><prop oor:name=\"Measure\"><value>S;5100;3000;5000;3000;500;3000;4;8;21000;29700"
        "</value></prop></node></node></item></oor:items>\n");
    writeFile(
        config.filePath("libglabels/templates/mine.template"),
        "<?xml version=\"1.0\"?>\n<Glabels-templates><Template brand=\"Me\" part=\"MINE2\" size=\"A4\" "
        "description=\"Jars\"><Label-rectangle id=\"0\" width=\"60mm\" height=\"40mm\"><Layout nx=\"3\" "
        "ny=\"6\" x0=\"10mm\" y0=\"20mm\" dx=\"65mm\" dy=\"42mm\"/></Label-rectangle></Template>"
        "</Glabels-templates>\n");
    const Outcome r = labelsheet({"--list-sheets", "mine0"}, kWhereInstalled, config.path());
    EXPECT_EQ(r.out, "a4-2x2-90x90-mine\tMINE0\ta4\t2x2\t90x90\t10x10\t95x95\tmeasured on my sheet\tuser\n");
    const Outcome shop = labelsheet({"--list-sheets", "my shop mine1"}, kWhereInstalled, config.path());
    EXPECT_EQ(shop.out,
              "a4-4x8-50x30\tMINE1\ta4\t4x8\t50x30\t5x30\t51x30\tMy shop MINE1 Shelf\tlibreoffice\n");
    const Outcome jars = labelsheet({"--list-sheets", "mine2 jars"}, kWhereInstalled, config.path());
    EXPECT_EQ(jars.out, "a4-3x6-60x40\tMINE2\ta4\t3x6\t60x40\t10x20\t65x42\tMe MINE2 Jars\tglabels\n");
    EXPECT_TRUE(jars.err.contains(QRegularExpression(" 1 user, [0-9]+ libreoffice, [0-9]+ glabels")))
        << jars.err.toStdString();
}

TEST(LabelsheetSheet, EveryLabelReadsInsideItsLabel) {
    // A sheet only a LibreOffice label database has: one written here, and the installed one's when there
    // is one.
    QTemporaryDir databaseDir;
    const QString fixture = databaseDir.filePath("labels.xml");
    writeFile(fixture, "<?xml version='1.0' encoding='UTF-8'?>\n<manufacturers>\n"
                       "<manufacturer name=\"Testmaker A4\"><label id=\"L0\"><name>ZZ640 Shelf labels</name>"
                       "<measure>S;6400;2700;6400;2700;900;1350;3;10;21000;29700</measure></label>"
                       "</manufacturer>\n</manufacturers>\n");
    const QString installed = QStringLiteral("/usr/lib/libreoffice/share/labels/labels.xml");
    struct Case {
        const char* sheet;
        const char* symbology;
        QStringList extra;
        double module, quietLeftModules, quietRightModules;
        int lengths = 0;        // Code 39 lines of 1 to this many characters in turn; 0: all of 8
        QString databases = {}; // none
        const char* asked = ""; // --sheet by this code, else by the name
    } cases[] = {
        {"a4-3x8-70x37", "gtin13", {}, 0.325, 11, 7},
        {"a4-5x13-38.1x21.2", "gtin13", {}, 0.325, 11, 7},
        {"a4-3x8-70x37", "code39", {"--line-thickness", "0.25"}, 0.25, 10, 10},
        // Each symbol in the middle of its own label whatever its length.
        {"a4-3x7-63.5x38.1", "code39", {"--line-thickness", "0.25"}, 0.25, 10, 10, 10, {}, "L7160"},
        {"a4-3x10-64x27", "gtin13", {}, 0.325, 11, 7, 0, fixture, "ZZ640"},
        // Avery Zweckform 3448 (70 x 37.1 on rows of 37.1), in LibreOffice's database only.
        {"a4-3x8-70x37.1", "gtin13", {}, 0.325, 11, 7, 0, installed, "3448"},
    };
    constexpr int kDpi = 600;
    const double px = kDpi / 25.4;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2").arg(c.symbology, c.sheet).toStdString());
        if (c.databases == installed && !QFile::exists(installed)) {
            std::printf("LibreOffice's label database is not installed: %s left out\n", c.sheet);
            continue;
        }
        const Sheet s = listedSheet(c.sheet, c.databases);
        ASSERT_GT(s.columns * s.rows, 0);
        QTemporaryDir dir;
        QStringList codes;
        for (int k = 0; k < s.columns * s.rows; ++k)
            codes << (QString(c.symbology) == "gtin13"
                          ? withCheckDigit(QStringLiteral("40063813%1").arg(k, 4, 10, QChar('0')))
                      : c.lengths > 0 ? QStringLiteral("7K3P9X2M5Q").left(k % c.lengths + 1)
                                      : QStringLiteral("SHEET-%1").arg(k, 2, 10, QChar('0')));
        writeFile(dir.filePath("codes.txt"), codes.join('\n').toUtf8() + '\n');
        const QString pdf = dir.filePath("sheet.pdf");
        const Outcome r =
            labelsheet(QStringList{"--symbology", c.symbology, "--data", dir.filePath("codes.txt"), "--sheet",
                                   *c.asked ? c.asked : c.sheet, "-o", pdf} +
                           c.extra,
                       c.databases);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("warning")) << r.err.toStdString();
        const QImage page = renderAliased(pdf, kDpi);
        ASSERT_FALSE(page.isNull());

        // Every dark pixel lies on some label.
        int64_t outside = 0;
        for (int y = 0; y < page.height(); ++y) {
            const uchar* line = page.constScanLine(y);
            for (int x = 0; x < page.width(); ++x) {
                if (line[x] >= 128)
                    continue;
                const double xm = (x + 0.5) / px, ym = (y + 0.5) / px;
                const int column = int(std::floor((xm - s.left) / s.hpitch)),
                          row = int(std::floor((ym - s.top) / s.vpitch));
                if (column < 0 || row < 0 || column >= s.columns || row >= s.rows ||
                    !s.label(row, column).contains(QPointF(xm, ym)))
                    ++outside;
            }
        }
        EXPECT_EQ(outside, 0) << "dark pixels outside every label";

        QStringList cells;
        for (int row = 0; row < s.rows; ++row)
            for (int column = 0; column < s.columns; ++column) {
                SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(row + 1).arg(column + 1).toStdString());
                const QRectF label = s.label(row, column);
                const QRect cellPx(int(std::ceil(label.left() * px)), int(std::ceil(label.top() * px)),
                                   int(std::floor(label.width() * px)) - 1,
                                   int(std::floor(label.height() * px)) - 1);
                // Outside the image, copy() would fill in black: the last column may end at the page's edge.
                const QImage cell = page.copy(cellPx & page.rect());
                // The bars: the first dark row is their top; 5 mm lower, their left and right ends.
                int top = -1;
                for (int y = 0; y < cell.height() && top < 0; ++y)
                    for (int x = 0; x < cell.width(); ++x)
                        if (cell.constScanLine(y)[x] < 128) {
                            top = y;
                            break;
                        }
                ASSERT_GE(top, 0) << "an empty label";
                const uchar* scan = cell.constScanLine(std::min(cell.height() - 1, top + int(5 * px)));
                int first = -1, last = -1;
                for (int x = 0; x < cell.width(); ++x)
                    if (scan[x] < 128) {
                        first = first < 0 ? x : first;
                        last = x;
                    }
                const double barsLeft = (cellPx.left() + first) / px,
                             barsRight = (cellPx.left() + last + 1) / px;
                const double onePx = 1 / px;
                EXPECT_GE(barsLeft - label.left(), c.quietLeftModules * c.module - onePx);
                EXPECT_GE(label.right() - barsRight, c.quietRightModules * c.module - onePx);
                // The bars' width from the standards: GTIN-13 95 modules; Code 39 13 a character with start
                // and stop, less the gap after the stop.
                const QString& code = codes[row * s.columns + column];
                const int modules = QString(c.symbology) == "gtin13" ? 95 : 13 * (int(code.size()) + 2) - 1;
                EXPECT_NEAR(barsRight - barsLeft, modules * c.module, 2 * onePx);
                EXPECT_NEAR((barsLeft + barsRight) / 2, label.center().x(), 0.2);
                const QString file = dir.filePath(QStringLiteral("cell-%1-%2.png").arg(row).arg(column));
                ASSERT_TRUE(cell.save(file));
                cells << file;
            }
        const std::vector<QStringList> read = pdfprobe::decodeEach(cells);
        for (qsizetype k = 0; k < cells.size(); ++k)
            EXPECT_EQ(read[k], QStringList{codes[k]}) << "label " << k + 1;
    }
}

TEST(LabelsheetSheet, CheckFlagsALineTooLongForItsLabel) {
    QTemporaryDir dir;
    writeFile(dir.filePath("codes.txt"), "ABC123\nABCDEFGHIJKLMNOPQRSTU\nXYZ\n");
    const QStringList args{"--symbology", "code39",       "--data",           dir.filePath("codes.txt"),
                           "--sheet",     "a4-3x8-70x37", "--line-thickness", "0.25"};
    Outcome r = labelsheet(args + QStringList{"--check"});
    EXPECT_EQ(r.status, 1);
    // 21 characters: (2 + 21) x 13 - 1 = 298 modules of bars and 20 of quiet zones, 79.5 mm at 0.25 mm for a
    // 70 mm label; 70 / 318 = 0.2201 mm would fit.
    const QString tooWide =
        "its symbol with its quiet zones is 79.50 mm wide at a 0.250 mm module, more than "
        "the 70.00 mm label (a module of at most 0.220 mm fits it)";
    EXPECT_EQ(r.err.split('\n', Qt::SkipEmptyParts),
              (QStringList{"labelsheet: line 2: skipped: " + tooWide + ": 'ABCDEFGHIJKLMNOPQRSTU'",
                           "labelsheet: check: 1 line of 3 lines would be skipped and print no label",
                           "labelsheet: check: 1 kind(s) of defect found"}));
    // A print run skips it rather than draw it across its neighbour, and says so.
    r = labelsheet(args + QStringList{"-o", dir.filePath("s.pdf")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.contains("labelsheet: 3 lines read, 2 labels printed, 1 line skipped, 1 page"))
        << r.err.toStdString();
    r = labelsheet(args + QStringList{"-o", dir.filePath("s.pdf"), "--skipped"});
    EXPECT_TRUE(r.err.contains("labelsheet: line 2: skipped: " + tooWide)) << r.err.toStdString();
    // At 0.325 mm the short lines still fit, each in the middle of its label.
    r = labelsheet(
        {"--symbology", "code39", "--data", dir.filePath("codes.txt"), "--sheet", "a4-3x8-70x37", "--check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("line 2: skipped: its symbol with its quiet zones is 103.35 mm wide"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("line 1:") || r.err.contains("line 3:")) << r.err.toStdString();
}

// SKUs of 1 to 18 characters at the programs' 0.325 mm on Avery L7160: the 63.5 mm label holds up to 11
// ((13 x 13 - 1 + 20) x 0.325 = 61.1 mm; 12 need 65.3 mm). --check names each longer line before anything
// prints; the print skips them and centres the others.
TEST(LabelsheetSheet, Code39SkusOfEveryLengthOnL7160) {
    QTemporaryDir dir;
    QByteArray data;
    for (int n = 1; n <= 18; ++n)
        data += QByteArray("SKU-0123456789ABCDEFG").left(n) + '\n';
    writeFile(dir.filePath("skus.txt"), data);
    const QStringList args{"--symbology", "code-39", "--data", dir.filePath("skus.txt"), "--sheet", "L7160"};
    Outcome r = labelsheet(args + QStringList{"--check"});
    EXPECT_EQ(r.status, 1);
    for (int n = 1; n <= 18; ++n)
        EXPECT_EQ(r.err.contains(QStringLiteral("line %1: skipped: its symbol with its quiet zones").arg(n)),
                  n > 11)
            << "line " << n << "\n"
            << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("check: 7 lines of 18 lines would be skipped and print no label"))
        << r.err.toStdString();
    r = labelsheet(args + QStringList{"-o", dir.filePath("skus.pdf")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("18 lines read, 11 labels printed, 7 lines skipped, 1 page"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("warning")) << r.err.toStdString();
}

TEST(LabelsheetSheet, ASheetOnOtherPaperIsADefectAndNoRunPrintsIt) {
    // L7159 is an A4 sheet: on Letter its last row ends at 283.9 mm of 279.4 mm paper.
    QTemporaryDir dir;
    writeFile(dir.filePath("codes.txt"), "4006381333931\n");
    const QStringList args{"--symbology", "gtin13", "--data",      dir.filePath("codes.txt"),
                           "--sheet",     "L7159",  "--page-size", "Letter"};
    const Outcome check = labelsheet(args + QStringList{"--check"});
    EXPECT_EQ(check.status, 1);
    const QString why =
        "the a4-3x8-63.5x33.9 sheet is for A4 paper (210 x 297 mm), not Letter paper (215.9 x "
        "279.4 mm): its last row ends at 283.9 mm on 279.4 mm";
    EXPECT_TRUE(check.err.contains("labelsheet: check: " + why + "\n")) << check.err.toStdString();
    EXPECT_FALSE(check.err.contains("no defect found")) << check.err.toStdString();
    for (const QStringList& run : {QStringList{"-o", dir.filePath("s.pdf")},
                                   QStringList{"--write-settings", dir.filePath("quarnel.inf")}}) {
        SCOPED_TRACE(run.join(' ').toStdString());
        const Outcome r = labelsheet(args + run);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.trimmed(),
                  "labelsheet: " + why + ": give the sheet's paper with --page-size, or leave it out");
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"codes.txt"});
    // Its own paper, given or not, is no defect.
    EXPECT_EQ(labelsheet({"--symbology", "gtin13", "--data", dir.filePath("codes.txt"), "--sheet", "L7159",
                          "--page-size", "A4", "--check"})
                  .status,
              0);
}

CHILD_TEST(LabelsheetSheetChild, QuarnelPrintsTheWrittenSettings) {
    const QString folder = qEnvironmentVariable("LABELS_SHEET_FOLDER");
    Module1::SettingsRecord settings;
    QFile f(folder + "/quarnel.inf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Module1::parseSettingsLine(f.readAll(), false, settings);
    QFile data(settings.DataFile);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly)) << settings.DataFile.toStdString();
    AppProfile profile = quarnelProfile(&gtin13Symbology());
    profile.settingsFileName = "labelsheet_sheet_test.inf";
    const WindowPrint r = printThroughWindow(profile, settings, data.readAll(), folder);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.pages, 1);
}

TEST(LabelsheetSheet, WrittenSettingsGiveQuarnelTheSameSheet) {
    QTemporaryDir dir;
    QStringList codes;
    for (int k = 0; k < 65; ++k)
        codes << withCheckDigit(QStringLiteral("97802013%1").arg(k, 4, 10, QChar('0')));
    writeFile(dir.filePath("codes.txt"), codes.join('\n').toUtf8() + '\n');
    const QStringList sheet{"--symbology", "gtin13", "--data", dir.filePath("codes.txt"), "--sheet", "L7651"};
    Outcome r = labelsheet(sheet + QStringList{"--write-settings", dir.filePath("quarnel.inf")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // quarnel measures from a printer's printable area: the run says how to write the grid for one.
    EXPECT_EQ(r.err.trimmed(),
              "labelsheet: note: quarnel measures the grid from a printer's printable area, not the paper's "
              "corner: for a printer whose area begins inside the paper, give --printer QUEUE so the labels "
              "stay on the sheet's\nlabelsheet: quarnel settings written to " +
                  dir.filePath("quarnel.inf") + "; print on A4 paper (the a4-5x13-38.1x21.2 sheet)");
    r = labelsheet(sheet + QStringList{"-o", dir.filePath("labelsheet.pdf")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    QProcessEnvironment env;
    env.insert("LABELS_SHEET_FOLDER", dir.path());
    const ChildOutcome outcome = runChildTest("LabelsheetSheetChild.QuarnelPrintsTheWrittenSettings", env);
    ASSERT_TRUE(outcome.passed) << outcome.output.constData();

    // printThroughWindow writes out.pdf. The bars compared at 300 dpi, row of labels by row, each dark pixel
    // matched within one pixel (0.085 mm: Qt's PDF and labelsheet's round box edges to their own units):
    // from the first dark row in the row's band of the sheet (the bars' top) 9.5 mm down, inside their
    // 10 mm. The two PDF writers shape the digits' glyphs apart by a pixel: the texts are compared by their
    // boxes, as pdftotext reads them.
    const QString fromWindow = dir.filePath("out.pdf"), fromBatch = dir.filePath("labelsheet.pdf");
    const Sheet s = listedSheet("a4-5x13-38.1x21.2");
    const pdfprobe::Raster page = pdfprobe::renderPage(fromWindow, 1, 300);
    ASSERT_FALSE(page.image.isNull());
    int64_t dark = 0;
    for (int row = 0; row < s.rows; ++row) {
        SCOPED_TRACE(row + 1);
        const QRectF band = s.label(row, 0).adjusted(-s.left, 0, 210, 0);
        double barsTop = -1;
        for (double y = band.top(); y < band.bottom() && barsTop < 0; y += 25.4 / 300)
            for (double x = 0; x < 210 && barsTop < 0; x += 25.4 / 300)
                if (page.grey(x, y) >= 0 && page.grey(x, y) < 128)
                    barsTop = y;
        ASSERT_GE(barsTop, 0);
        // Inside both pages: their renders differ in size by a pixel (each writer rounds A4 its own way).
        const QRectF bars(0.5, barsTop, 209, 9.5);
        const pdfprobe::MarksCompared marks = pdfprobe::compareMarks(
            pdfprobe::renderPage(fromWindow, 1, 300, bars), pdfprobe::renderPage(fromBatch, 1, 300, bars), 1);
        EXPECT_EQ(marks.unmatched, 0) << marks.darkA << " and " << marks.darkB << " dark pixels";
        dark += marks.darkA;
    }
    EXPECT_GT(dark, 100000);
    const std::vector<pdfprobe::Word> a = pdfprobe::words(fromWindow), b = pdfprobe::words(fromBatch);
    ASSERT_EQ(a.size(), 65u * 3);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].text, b[k].text);
        EXPECT_NEAR(a[k].xMinMm, b[k].xMinMm, 0.2) << a[k].text.toStdString();
        EXPECT_NEAR(a[k].yMinMm, b[k].yMinMm, 0.2) << a[k].text.toStdString();
    }
}
