// Reading a PDF back with poppler's tools, so tests check what a viewer or printer would see.
#include "support/pdf_probe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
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

namespace {

// The content streams of each page in page order (a stream that several pages share is each one's): qpdf
// lists the objects, each page's /Contents names its streams.
std::vector<std::vector<QByteArray>> pageContents(const QString& pdf) {
    std::vector<std::vector<QByteArray>> pages;
    QTemporaryDir dir;
    const QString flat = dir.filePath("flat.pdf");
    // Uncompressed, object streams off, so it reads as text.
    QProcess p;
    p.start("qpdf", {"--qdf", "--object-streams=disable", "--stream-data=uncompress", pdf, flat});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() == 2)
        return pages;
    QFile f(flat);
    if (!f.open(QIODevice::ReadOnly))
        return pages;
    const QByteArray data = f.readAll();
    // Each stream by its object number.
    std::map<int, QByteArray> streams;
    static const QRegularExpression object("(?:^|\\n)(\\d+) 0 obj\\n");
    const QString text = QString::fromLatin1(data); // one byte a character: the same offsets
    for (auto it = object.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype body = m.capturedEnd(0);
        const qsizetype close = data.indexOf("\nendobj", body);
        const qsizetype start = data.indexOf("\nstream\n", body);
        if (close < 0 || start < 0 || start > close)
            continue;
        const qsizetype end = data.indexOf("\nendstream", start + 8);
        if (end >= 0)
            streams[m.captured(1).toInt()] = data.mid(start + 8, end - start - 8);
    }
    // qpdf's QDF form names each page: "%% Page N", then its object.
    qsizetype pos = 0;
    const QByteArray marker = "%% Page ";
    static const QRegularExpression reference("(\\d+) 0 R");
    while ((pos = data.indexOf(marker, pos)) >= 0) {
        const qsizetype lineEnd = data.indexOf('\n', pos);
        const int page = data.mid(pos + marker.size(), lineEnd - pos - marker.size()).trimmed().toInt();
        const qsizetype close = data.indexOf("\nendobj", lineEnd);
        const qsizetype contents = data.indexOf("/Contents", lineEnd);
        if (page < 1 || close < 0 || contents < 0 || contents > close)
            break;
        // An array of references up to its ']', or one reference.
        const qsizetype open = data.indexOf('[', contents);
        const qsizetype nextKey = data.indexOf('/', contents + 9);
        const bool isArray = open >= 0 && open < close && (nextKey < 0 || open < nextKey);
        const qsizetype to = isArray ? data.indexOf(']', open) : data.indexOf(" R", contents) + 2;
        if (int(pages.size()) < page)
            pages.resize(size_t(page));
        for (auto it = reference.globalMatch(QString::fromLatin1(data.mid(contents, to - contents)));
             it.hasNext();) {
            const auto found = streams.find(it.next().captured(1).toInt());
            if (found != streams.end())
                pages[size_t(page - 1)].push_back(found->second);
        }
        pos = close;
    }
    return pages;
}

// A Type 3 font's glyphs as the boxes their procedures fill, in glyph space, with their advances.
struct Type3Font {
    double a = 0.001, d = 0.001; // the font matrix, no rotation
    struct Glyph {
        std::vector<QRectF> boxes;
        double width = 0;
    };
    std::map<int, Glyph> glyphs;
};

// The Type 3 fonts by the names the resources give them, read with qpdf's JSON form.
std::map<QByteArray, Type3Font> type3Fonts(const QString& pdf) {
    std::map<QByteArray, Type3Font> fonts;
    QProcess p;
    p.start("qpdf", {"--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=generalized",
                     pdf, "-"});
    if (!p.waitForFinished(300000))
        return fonts;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    const QJsonObject objects = doc.object().value("qpdf").toArray().at(1).toObject();
    auto object = [&](const QString& ref) { return objects.value("obj:" + ref).toObject(); };
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject resources = it.value().toObject().value("value").toObject();
        const QJsonObject names = resources.value("/Font").toObject();
        for (auto n = names.begin(); n != names.end(); ++n) {
            const QJsonObject font = object(n.value().toString()).value("value").toObject();
            if (font.value("/Subtype").toString() != "/Type3")
                continue;
            Type3Font t;
            const QJsonArray matrix = font.value("/FontMatrix").toArray();
            t.a = matrix.at(0).toDouble();
            t.d = matrix.at(3).toDouble();
            const QJsonArray widths = font.value("/Widths").toArray();
            const int firstChar = font.value("/FirstChar").toInt();
            const QJsonObject procs = font.value("/CharProcs").toObject();
            int code = 0;
            for (const QJsonValue v : font.value("/Encoding").toObject().value("/Differences").toArray()) {
                if (v.isDouble()) {
                    code = v.toInt();
                    continue;
                }
                Type3Font::Glyph g;
                g.width = widths.at(code - firstChar).toDouble();
                const QByteArray proc = QByteArray::fromBase64(
                    object(procs.value(v.toString()).toString()).value("stream").toObject().value("data").toString().toLatin1());
                std::vector<double> operands;
                for (const QByteArray& token : proc.simplified().split(' ')) {
                    bool number = false;
                    const double x = token.toDouble(&number);
                    if (number) {
                        operands.push_back(x);
                        continue;
                    }
                    if (token == "re" && operands.size() >= 4) {
                        // A glyph that fills one bar twice (for viewers that snap a lone box) shows one box.
                        const double* r = &operands[operands.size() - 4];
                        const QRectF box(r[0], r[1], r[2], r[3]);
                        if (g.boxes.empty() || g.boxes.back() != box)
                            g.boxes.push_back(box);
                    }
                    operands.clear();
                }
                t.glyphs[code++] = std::move(g);
            }
            fonts[n.key().mid(1).toLatin1()] = std::move(t);
        }
    }
    return fonts;
}

// A literal or hex string's bytes, from its opening delimiter at `i`; `i` ends past its close.
QByteArray stringAt(const QByteArray& content, qsizetype& i) {
    QByteArray out;
    const qsizetype n = content.size();
    if (content[i] == '<') {
        QByteArray hex;
        for (++i; i < n && content[i] != '>'; ++i)
            hex += content[i];
        ++i;
        return QByteArray::fromHex(hex);
    }
    int depth = 1;
    for (++i; i < n; ++i) {
        char c = content[i];
        if (c == '\\' && i + 1 < n) {
            c = content[++i];
            if (c >= '0' && c <= '7') {
                int v = 0;
                for (int k = 0; k < 3 && i < n && content[i] >= '0' && content[i] <= '7'; ++k, ++i)
                    v = v * 8 + (content[i] - '0');
                --i;
                out += char(v);
                continue;
            }
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
            continue;
        }
        if (c == '(')
            ++depth;
        if (c == ')' && --depth == 0) {
            ++i;
            return out;
        }
        out += c;
    }
    return out;
}

} // namespace

std::vector<FilledBox> filledBoxes(const QString& pdf) {
    std::vector<FilledBox> boxes;
    const QByteArray info = run("pdfinfo", {pdf});
    const QRegularExpressionMatch size =
        QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(QString::fromUtf8(info));
    if (!size.hasMatch())
        return boxes;
    const double pageHeightPt = size.captured(2).toDouble(), mmPerPt = 25.4 / 72;
    struct State {
        double a = 1, d = 1, e = 0, f = 0; // no rotation or shear
        double grey = 0;
    };
    const auto pages = pageContents(pdf);
    // Glyphs of Type 3 fonts fill their boxes too: through the text matrix, then the graphics state's.
    const std::map<QByteArray, Type3Font> type3 = type3Fonts(pdf);
    for (size_t page = 0; page < pages.size(); ++page) {
        std::vector<State> stack{State{}};
        std::vector<FilledBox> path;
        struct Matrix {
            double a = 1, d = 1, e = 0, f = 0;
        } tm, tlm;
        const Type3Font* font = nullptr;
        double size = 1;
        QByteArray name, string;
        for (const QByteArray& content : pages[page]) {
            std::vector<double> operands;
            qsizetype i = 0;
            const qsizetype n = content.size();
            while (i < n) {
                const char c = content[i];
                if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                    ++i;
                    continue;
                }
                if ((c == '<' && content.mid(i, 2) != "<<") || c == '(') {
                    string = stringAt(content, i);
                    continue;
                }
                if (c == '/') {
                    const qsizetype start = ++i;
                    while (i < n && !QByteArray(" \n\r/[]<>()").contains(content[i]))
                        ++i;
                    name = content.mid(start, i - start);
                    continue;
                }
                if (c == '<' || c == '(' || c == '[' || c == ']' || c == '/') {
                    // Strings, arrays and names carry no box: skip them whole.
                    const char close = c == '<' ? '>' : c == '(' ? ')' : 0;
                    ++i;
                    if (close)
                        while (i < n && content[i] != close)
                            i += content[i] == '\\' ? 2 : 1;
                    else if (c == '/')
                        while (i < n && !QByteArray(" \n\r/[]<>()").contains(content[i]))
                            ++i;
                    if (close)
                        ++i;
                    continue;
                }
                qsizetype j = i;
                while (j < n && !QByteArray(" \n\r\t<([]/").contains(content[j]))
                    ++j;
                const QByteArray token = content.mid(i, j - i);
                i = j;
                bool number = false;
                const double v = token.toDouble(&number);
                if (number) {
                    operands.push_back(v);
                    continue;
                }
                State& s = stack.back();
                if (token == "q") {
                    stack.push_back(s);
                } else if (token == "Q") {
                    if (stack.size() > 1)
                        stack.pop_back();
                } else if (token == "cm" && operands.size() >= 6) {
                    const double* m = &operands[operands.size() - 6];
                    s = {m[0] * s.a, m[3] * s.d, m[4] * s.a + s.e, m[5] * s.d + s.f, s.grey};
                } else if ((token == "g" || token == "sc" || token == "scn") && operands.size() == 1) {
                    s.grey = operands[0];
                } else if ((token == "rg" || token == "sc" || token == "scn") && operands.size() == 3) {
                    s.grey = (operands[0] + operands[1] + operands[2]) / 3;
                } else if (token == "re" && operands.size() >= 4) {
                    const double* r = &operands[operands.size() - 4];
                    const double xa = (s.a * r[0] + s.e) * mmPerPt,
                                 xb = (s.a * (r[0] + r[2]) + s.e) * mmPerPt;
                    const double ya = (pageHeightPt - (s.d * r[1] + s.f)) * mmPerPt;
                    const double yb = (pageHeightPt - (s.d * (r[1] + r[3]) + s.f)) * mmPerPt;
                    path.push_back({int(page) + 1, std::min(xa, xb), std::min(ya, yb), std::max(xa, xb),
                                    std::max(ya, yb), s.grey});
                } else if (token == "f" || token == "F" || token == "f*" || token == "b" || token == "B") {
                    for (FilledBox& b : path) {
                        b.grey = s.grey;
                        boxes.push_back(b);
                    }
                    path.clear();
                } else if (token == "n" || token == "S" || token == "s") {
                    path.clear();
                } else if (token == "BT") {
                    tm = tlm = Matrix{};
                } else if (token == "Tf" && operands.size() == 1) {
                    const auto found = type3.find(name);
                    font = found == type3.end() ? nullptr : &found->second;
                    size = operands[0];
                } else if (token == "Tm" && operands.size() == 6) {
                    tm = tlm = {operands[0], operands[3], operands[4], operands[5]};
                } else if (token == "Td" && operands.size() == 2) {
                    tlm = {tlm.a, tlm.d, operands[0] * tlm.a + tlm.e, operands[1] * tlm.d + tlm.f};
                    tm = tlm;
                } else if (token == "Tj" && font) {
                    for (const char code : string) {
                        const auto g = font->glyphs.find(uchar(code));
                        if (g == font->glyphs.end())
                            continue;
                        for (const QRectF& r : g->second.boxes) {
                            auto x = [&](double gx) { return s.a * (tm.a * font->a * size * gx + tm.e) + s.e; };
                            auto y = [&](double gy) { return s.d * (tm.d * font->d * size * gy + tm.f) + s.f; };
                            const double xa = x(r.left()) * mmPerPt, xb = x(r.right()) * mmPerPt;
                            const double ya = (pageHeightPt - y(r.top())) * mmPerPt;
                            const double yb = (pageHeightPt - y(r.bottom())) * mmPerPt;
                            boxes.push_back({int(page) + 1, std::min(xa, xb), std::min(ya, yb), std::max(xa, xb),
                                             std::max(ya, yb), s.grey});
                        }
                        tm.e += g->second.width * font->a * size * tm.a;
                    }
                }
                operands.clear();
            }
        }
    }
    return boxes;
}

std::vector<QStringList> decodeEach(const QStringList& images, QString* type) {
    QProcess p;
    p.start("zbarimg", QStringList{"--xml", "-q"} + images);
    p.waitForFinished(300000);
    std::vector<QStringList> found(images.size());
    QXmlStreamReader xml(p.readAllStandardOutput());
    qsizetype current = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"source")
            current = images.indexOf(xml.attributes().value("href").toString());
        else if (xml.name() == u"symbol" && type)
            *type = xml.attributes().value("type").toString();
        else if (xml.name() == u"data" && current >= 0)
            found[current] << xml.readElementText();
    }
    return found;
}

} // namespace pdfprobe
