// Reading a PDF back with poppler's tools, so tests check what a viewer or printer would see.
#include "support/pdf_probe.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <zlib.h>

namespace pdfprobe {

namespace {
QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}
constexpr double kMmPerPt = 25.4 / 72;
} // namespace

Raster renderPage(const QString& pdf, int page, int dpi, const QRectF& regionMm) {
    QTemporaryDir dir;
    const QString base = dir.filePath("page");
    QStringList args{
        "-gray",      "-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
        "-singlefile"};
    Raster r;
    r.dpi = dpi;
    if (!regionMm.isEmpty()) {
        const double px = dpi / 25.4;
        const int x = int(std::floor(regionMm.left() * px)), y = int(std::floor(regionMm.top() * px));
        args << "-x" << QString::number(x) << "-y" << QString::number(y) << "-W"
             << QString::number(int(std::ceil(regionMm.width() * px))) << "-H"
             << QString::number(int(std::ceil(regionMm.height() * px)));
        r.leftMm = x / px;
        r.topMm = y / px;
    }
    QProcess p;
    p.start("pdftoppm", args << pdf << base);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return r;
    r.image = QImage(base + ".pgm").convertToFormat(QImage::Format_Grayscale8);
    return r;
}

MarksCompared compareMarks(const Raster& a, const Raster& b, int tolerancePx) {
    MarksCompared result;
    if (a.image.isNull() || b.image.isNull() || a.image.size() != b.image.size())
        return {0, 0, -1};
    const int w = a.image.width(), h = a.image.height();
    auto dark = [](const QImage& image, int x, int y) { return image.constScanLine(y)[x] < 128; };
    auto matched = [&](const QImage& other, int x, int y) {
        for (int dy = -tolerancePx; dy <= tolerancePx; ++dy)
            for (int dx = -tolerancePx; dx <= tolerancePx; ++dx) {
                const int ox = x + dx, oy = y + dy;
                if (ox >= 0 && oy >= 0 && ox < w && oy < h && dark(other, ox, oy))
                    return true;
            }
        return false;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (dark(a.image, x, y)) {
                ++result.darkA;
                result.unmatched += !matched(b.image, x, y);
            }
            if (dark(b.image, x, y)) {
                ++result.darkB;
                result.unmatched += !matched(a.image, x, y);
            }
        }
    return result;
}

int Raster::grey(double xMm, double yMm) const {
    const double px = dpi / 25.4;
    const int x = int(std::floor(xMm * px + 1e-9)) - int(std::lround(leftMm * px));
    const int y = int(std::floor(yMm * px + 1e-9)) - int(std::lround(topMm * px));
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return -1;
    return image.constScanLine(y)[x];
}

int greyAt(const QImage& image, int dpi, double xMm, double yMm) {
    const int x = int(std::floor(xMm / 25.4 * dpi)), y = int(std::floor(yMm / 25.4 * dpi));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return -1;
    return image.constScanLine(y)[x];
}

int pageCount(const QString& pdf) {
    const QByteArray info = run("pdfinfo", {pdf});
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

std::vector<Word> words(const QString& pdf) {
    std::vector<Word> out;
    QXmlStreamReader xml(run("pdftotext", {"-bbox", pdf, "-"}));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"page") {
            ++page;
        } else if (xml.name() == u"word") {
            const auto a = xml.attributes();
            Word w{QString(),
                   page,
                   a.value("xMin").toDouble() * kMmPerPt,
                   a.value("yMin").toDouble() * kMmPerPt,
                   a.value("xMax").toDouble() * kMmPerPt,
                   a.value("yMax").toDouble() * kMmPerPt};
            w.text = xml.readElementText();
            out.push_back(w);
        }
    }
    return out;
}

QStringList fonts(const QString& pdf) {
    QStringList out;
    const QList<QByteArray> lines = run("pdffonts", {pdf}).split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            out << QString::fromUtf8(lines[i].split(' ').first());
    return out;
}

std::vector<QByteArray> inflatedStreamList(const QByteArray& data) {
    std::vector<QByteArray> streams;
    qsizetype pos = 0;
    while ((pos = data.indexOf("stream", pos)) >= 0) {
        qsizetype start = pos + 6;
        if (data.mid(pos - 3, 3) == "end") { // "endstream"
            pos = start;
            continue;
        }
        if (data.mid(start, 2) == "\r\n")
            start += 2;
        else if (data.mid(start, 1) == "\n")
            start += 1;
        const qsizetype end = data.indexOf("endstream", start);
        if (end < 0)
            break;
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + start));
        z.avail_in = uInt(end - start);
        QByteArray out;
        char buf[65536];
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buf, sizeof buf - z.avail_out);
        } while (rc == Z_OK);
        inflateEnd(&z);
        if (rc == Z_STREAM_END)
            streams.push_back(out);
        pos = end + 9;
    }
    return streams;
}

QByteArray inflatedStreams(const QString& pdf) {
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    for (const QByteArray& stream : inflatedStreamList(f.readAll()))
        out += stream + '\n';
    return out;
}

// The page's content streams: inflated, and only those of plain text (font programs are binary).
static QStringList contentStreams(const QByteArray& pdf) {
    QStringList streams;
    for (const QByteArray& out : pdfprobe::inflatedStreamList(pdf))
        if (std::all_of(out.begin(), out.end(),
                        [](char c) { return c == '\n' || c == '\r' || (c >= 32 && c < 127); }))
            streams << QString::fromLatin1(out);
    return streams;
}

// Every filled box of the page, in mm from its top-left: the content's "re" operators through the
// graphics state's matrices ("q", "Q", "cm"), as a viewer would place them.
std::vector<Box> filledBoxes(const QString& pdf) {
    QFile file(pdf);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QRegularExpression mediaBox(R"(/MediaBox \[\s*0 0 ([\d.]+) ([\d.]+)\s*\])");
    const QRegularExpressionMatch box = mediaBox.match(QString::fromLatin1(bytes));
    EXPECT_TRUE(box.hasMatch());
    const double pageHeightPt = box.captured(2).toDouble(), mmPerPt = 25.4 / 72;
    struct Matrix {
        double a = 1, d = 1, e = 0, f = 0; // the boxes' matrices neither rotate nor shear
    };
    std::vector<Box> bars;
    for (const QString& content : contentStreams(bytes)) {
        std::vector<Matrix> stack{Matrix{}};
        std::vector<double> operands;
        for (const QString& token : content.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
            bool number = false;
            const double v = token.toDouble(&number);
            if (number) {
                operands.push_back(v);
                continue;
            }
            if (token == "q") {
                stack.push_back(stack.back());
            } else if (token == "Q") {
                if (stack.size() > 1)
                    stack.pop_back();
            } else if (token == "cm" && operands.size() >= 6) {
                const double* m = &operands[operands.size() - 6];
                EXPECT_TRUE(m[1] == 0 && m[2] == 0) << "a rotating matrix";
                Matrix& ctm = stack.back();
                ctm = {m[0] * ctm.a, m[3] * ctm.d, m[4] * ctm.a + ctm.e, m[5] * ctm.d + ctm.f};
            } else if (token == "re" && operands.size() >= 4) {
                const double* r = &operands[operands.size() - 4];
                const Matrix& m = stack.back();
                const double xa = (m.a * r[0] + m.e) * mmPerPt, xb = (m.a * (r[0] + r[2]) + m.e) * mmPerPt;
                const double ya = (pageHeightPt - (m.d * r[1] + m.f)) * mmPerPt;
                const double yb = (pageHeightPt - (m.d * (r[1] + r[3]) + m.f)) * mmPerPt;
                bars.push_back({std::min(xa, xb), std::max(xa, xb), std::min(ya, yb), std::max(ya, yb)});
            }
            operands.clear();
        }
    }
    return bars;
}

} // namespace pdfprobe
