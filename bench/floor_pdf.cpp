// The floor of bench/run.sh: a minimal PDF writer for the same sheets as labelsheet's (bars as rectangles
// under one transform per label band, the digits as text in a standard face, deflate level 6, one thread),
// so every table shows what the work itself costs. Not a labelsheet: no settings, no checks, no fonts.
// Usage: floor_pdf gtin13|code39 DATA OUT.pdf PER_ROW ROWS TOP LEFT HGAP VPITCH [LINE_THICKNESS]
#include "support/code39_standard.h"
#include "support/gtin13_standard.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

QByteArray deflate6(const QByteArray& in) {
    uLongf size = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.constData()),
              uLong(in.size()), 6);
    out.truncate(qsizetype(size));
    return out;
}

// Appends with no allocation per number.
struct Buffer {
    QByteArray bytes;
    Buffer& operator<<(long v) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        bytes.append(buf, end - buf);
        return *this;
    }
    Buffer& operator<<(const char* s) {
        bytes.append(s);
        return *this;
    }
    Buffer& put(const char* s, qsizetype n) {
        bytes.append(s, n);
        return *this;
    }
};

// The bars of one band (short or tall) of a module string at a module offset: "first 0 count 1 re" each.
void bars(Buffer& out, const std::string& modules, const std::vector<bool>& tall, bool band) {
    for (size_t k = 0; k < modules.size();) {
        if (modules[k] != '1' || tall[k] != band) {
            ++k;
            continue;
        }
        size_t end = k;
        while (end < modules.size() && modules[end] == '1' && tall[end] == band)
            ++end;
        out << long(k) << " 0 " << long(end - k) << " 1 re\n";
        k = end;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 10) {
        std::fprintf(stderr,
                     "usage: floor_pdf gtin13|code39 DATA OUT.pdf PER_ROW ROWS TOP LEFT HGAP VPITCH [W]\n");
        return 2;
    }
    const bool gtin = QByteArray(argv[1]) == "gtin13";
    const int perRow = std::atoi(argv[4]), rows = std::atoi(argv[5]);
    const double top = std::atof(argv[6]), left = std::atof(argv[7]), hgap = std::atof(argv[8]),
                 vpitch = std::atof(argv[9]), w = gtin ? 0.325 : (argc > 10 ? std::atof(argv[10]) : 0.325);
    QFile in(QString::fromLocal8Bit(argv[2])), out(QString::fromLocal8Bit(argv[3]));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return 1;
    std::vector<qint64> offsets{0, 0, 0, 0};
    std::vector<int> pages;
    qint64 pos = 0;
    auto put = [&](const QByteArray& b) {
        out.write(b);
        pos += b.size();
    };
    put("%PDF-1.4\n");
    Buffer content;
    int onPage = 0;
    auto endPage = [&] {
        const QByteArray z = deflate6(content.bytes);
        offsets.push_back(pos);
        const int n = int(offsets.size()) - 1;
        put(QByteArray::number(n) + " 0 obj\n<</Length " + QByteArray::number(z.size()) +
            "/Filter/FlateDecode>>\nstream\n" + z + "\nendstream\nendobj\n");
        offsets.push_back(pos);
        put(QByteArray::number(n + 1) + " 0 obj\n<</Type/Page/Parent 2 0 R/Contents " +
            QByteArray::number(n) + " 0 R>>\nendobj\n");
        pages.push_back(n + 1);
        content.bytes.clear();
        onPage = 0;
    };
    // The standards' module patterns, made once: GTIN-13 digits by half and set, Code 39 characters.
    std::string digit[3][10]; // left odd set, left even set, right half
    for (int d = 0; d < 10; ++d) {
        digit[0][d] = gtin13standard::digitModules(d, false, false).toStdString();
        digit[1][d] = gtin13standard::digitModules(d, false, true).toStdString();
        digit[2][d] = gtin13standard::digitModules(d, true, false).toStdString();
    }
    std::string code39[128];
    for (int c = 32; c < 128; ++c)
        if (const char* e = code39standard::dataElements(QChar(c)))
            code39[c] = code39standard::expandAtTwoToOne(e).toStdString() + '0';
    const std::string startStop =
        code39standard::expandAtTwoToOne(code39standard::kStartStopElements).toStdString();
    std::vector<bool> gtinTall(95);
    for (int k = 0; k < 95; ++k)
        gtinTall[size_t(k)] = k < 3 || (k >= 45 && k < 50) || k >= 92;

    // 200 units a millimetre, y downwards from the top of an A4 page.
    const char* pageMatrix = "0.014173228 0 0 -0.014173228 0 842 cm\n";
    const long unit = std::lround(w * 200);
    std::string modules;
    std::vector<bool> tall;
    char line[4096];
    qint64 length;
    while ((length = in.readLine(line, sizeof line)) > 0) {
        while (length > 0 &&
               (line[length - 1] == '\n' || line[length - 1] == '\r' || line[length - 1] == ' '))
            --length;
        if (length == 0)
            continue;
        if (gtin) {
            const int lead = line[0] - '0';
            modules = "101";
            for (int i = 1; i <= 6; ++i)
                modules += digit[(gtin13standard::kEvenMask[lead] >> (6 - i)) & 1][line[i] - '0'];
            modules += "01010";
            for (int i = 7; i <= 12; ++i)
                modules += digit[2][line[i] - '0'];
            modules += "101";
        } else {
            modules = startStop + '0';
            for (qint64 k = 0; k < length; ++k)
                modules += code39[line[k] & 0x7F];
            modules += startStop;
        }
        const std::vector<bool>& bands = gtin ? gtinTall : (tall.assign(modules.size(), false), tall);
        if (onPage == 0)
            content << pageMatrix;
        const int cell = onPage++, row = cell / perRow, column = cell % perRow;
        const double labelW = gtin ? 95 * w : 208 * w;
        const long x0 = std::lround((left + column * (labelW + hgap)) * 200);
        const long y0 = std::lround((top + row * vpitch) * 200);
        for (bool band : {false, true}) {
            if (band && !gtin)
                break;
            content << "q " << unit << " 0 0 " << (band ? 2400L : 2000L) << " " << x0 << " " << y0 << " cm\n";
            bars(content, modules, bands, band);
            content << "f Q\n";
        }
        // The text's baseline one ascent (0.891 em) below its top.
        const long base = y0 + (gtin ? 2400 - 200 : 2000 + 200) + 628;
        content << "BT /F1 706 Tf\n";
        if (gtin) {
            const long end = x0 + 95 * unit;
            for (auto [from, n, at] : {std::tuple{0, 1, 6600L}, {1, 6, 5600L}, {7, 6, 2600L}}) {
                content << "1 0 0 -1 " << (end - at) << " " << base << " Tm(";
                content.put(line + from, n) << ")Tj\n";
            }
        } else {
            content << "1 0 0 -1 " << x0 << " " << base << " Tm(";
            content.put(line, length) << ")Tj\n";
        }
        content << "ET\n";
        if (onPage == perRow * rows)
            endPage();
    }
    if (onPage)
        endPage();
    offsets[1] = pos;
    put("1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
    offsets[3] = pos;
    put("3 0 obj\n<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Times-Roman>>>>>>\nendobj\n");
    QByteArray kids;
    for (int p : pages)
        kids += QByteArray::number(p) + " 0 R ";
    offsets[2] = pos;
    put("2 0 obj\n<</Type/Pages/Kids[" + kids + "]/Count " + QByteArray::number(qulonglong(pages.size())) +
        "/MediaBox[0 0 595 842]/Resources 3 0 R>>\nendobj\n");
    const qint64 xref = pos;
    QByteArray table =
        "xref\n0 " + QByteArray::number(qulonglong(offsets.size())) + "\n0000000000 65535 f \n";
    for (size_t k = 1; k < offsets.size(); ++k)
        table += QByteArray::number(offsets[k]).rightJustified(10, '0') + " 00000 n \n";
    put(table + "trailer\n<</Size " + QByteArray::number(qulonglong(offsets.size())) +
        "/Root 1 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return out.error() == QFileDevice::NoError ? 0 : 1;
}
