// One page of labelsheet's PDF: the content stream made from a page's display list.
#include "frame/printing/pdf/pdf_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace {

// Appends numbers and operators with no locale and no allocation per number.
class Out {
public:
    explicit Out(QByteArray& bytes) : bytes_(bytes) {}
    Out& integer(int64_t v) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        bytes_.append(buf, end - buf);
        return *this;
    }
    // At most `decimals` decimals, trailing zeros dropped.
    Out& real(double v, int decimals) {
        double scale = 1;
        for (int k = 0; k < decimals; ++k)
            scale *= 10;
        const double r = std::round(v * scale);
        if (r == 0)
            return integer(0);
        const int64_t whole = int64_t(r);
        const int64_t abs = whole < 0 ? -whole : whole;
        const int64_t unit = int64_t(scale);
        if (whole < 0)
            bytes_.append('-');
        integer(abs / unit);
        int64_t frac = abs % unit;
        if (frac) {
            int digits = decimals;
            while (frac % 10 == 0) {
                frac /= 10;
                --digits;
            }
            char buf[24];
            int n = 0;
            for (int k = 0; k < digits; ++k, frac /= 10)
                buf[digits - 1 - k] = char('0' + frac % 10), ++n;
            bytes_.append('.');
            bytes_.append(buf, n);
        }
        return *this;
    }
    Out& text(const char* s) {
        bytes_.append(s);
        return *this;
    }
    Out& ch(char c) {
        bytes_.append(c);
        return *this;
    }

private:
    QByteArray& bytes_;
};

// A new translated origin within a row once a box starts this far right of the last one's end (5 mm):
// each label's bars then read as the same small numbers wherever the label stands, which compresses well.
constexpr int32_t kNewOriginGap = 1000;
constexpr char kHex[] = "0123456789ABCDEF";

// Writes a page's content stream as the list replays it.
class ContentWriter final : public DisplayList::Sink {
public:
    ContentWriter(QByteArray& bytes, const PdfPageGeometry& page)
        : bytes_(bytes), out_(bytes), inset_(page.blackInsetUnits) {
        out_.real(page.pointsPerUnit, 9)
            .text(" 0 0 ")
            .real(-page.pointsPerUnit, 9)
            .text(" 0 ")
            .real(page.heightPt, 3)
            .text(" cm\n");
    }
    void blackBoxes(std::vector<DeviceBox>& blacks) override;
    void texts(std::span<const DisplayList::Text> texts) override;
    void paintedBox(const DeviceBox& box, int32_t colour) override;

private:
    QByteArray& bytes_;
    Out out_;
    int inset_;
};

// The boxes by rows of one top and height, in groups under one translate-and-scale, as unit-high boxes in
// the group's largest common unit.
void ContentWriter::blackBoxes(std::vector<DeviceBox>& blacks) {
    Out& out = out_;
    std::stable_sort(blacks.begin(), blacks.end(), [](const DeviceBox& a, const DeviceBox& b) {
        return a.y != b.y ? a.y < b.y : a.h < b.h;
    });
    bool flat = false; // boxes of no height keep their own form: a matrix must not be singular
    for (size_t first = 0; first < blacks.size();) {
        const int32_t y = blacks[first].y, h = blacks[first].h;
        size_t end = first;
        while (end < blacks.size() && blacks[end].y == y && blacks[end].h == h)
            ++end;
        if (h <= 0) {
            flat = true;
            first = end;
            continue;
        }
        for (size_t k = first; k < end;) {
            // One group: the boxes up to a wide gap, measured in the largest unit that divides all their
            // offsets and widths (a module, when modules are whole device units).
            const int32_t origin = blacks[k].x;
            int32_t lastEnd = origin, unit = 0;
            size_t groupEnd = k;
            for (; groupEnd < end; ++groupEnd) {
                const DeviceBox& b = blacks[groupEnd];
                if (b.x < origin || b.x - lastEnd > kNewOriginGap)
                    break;
                unit = std::gcd(unit, std::gcd(b.x - origin, b.w));
                lastEnd = std::max(lastEnd, b.x + b.w);
            }
            if (unit <= 0)
                unit = 1;
            out.text("q ")
                .integer(unit)
                .text(" 0 0 ")
                .integer(h)
                .ch(' ')
                .integer(origin + inset_)
                .ch(' ')
                .integer(y)
                .text(" cm\n");
            for (; k < groupEnd; ++k) {
                out.integer((blacks[k].x - origin) / unit).text(" 0 ");
                if (inset_ > 0 && blacks[k].w > 2 * inset_)
                    out.real(double(blacks[k].w - 2 * inset_) / unit, 4);
                else
                    out.integer(blacks[k].w / unit);
                out.text(" 1 re\n");
            }
            out.text("f Q\n");
        }
        first = end;
    }
    if (flat) {
        for (const DeviceBox& b : blacks)
            if (b.h <= 0) {
                const int inset = b.w > 2 * inset_ ? inset_ : 0;
                out.integer(b.x + inset)
                    .ch(' ')
                    .integer(b.y)
                    .ch(' ')
                    .integer(b.w - 2 * inset)
                    .ch(' ')
                    .integer(b.h)
                    .text(" re\n");
            }
        out.text("f\n");
    }
}

void ContentWriter::texts(std::span<const DisplayList::Text> texts) {
    Out& out = out_;
    QByteArray& bytes = bytes_;
    out.text("BT\n");
    int font = -1;
    double size = 0, lineX = 0, lineY = 0;
    bool first = true;
    for (const DisplayList::Text& t : texts) {
        if (t.actualText) {
            out.text("/Span<</ActualText<FEFF");
            for (const QChar c : *t.actualText) {
                const char16_t u = c.unicode();
                const char hex[4] = {kHex[u >> 12], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
                bytes.append(hex, 4);
            }
            out.text(">>>BDC\n");
        }
        const size_t count = t.glyphs.size();
        if (count == 0) {
            if (t.endsActualText)
                out.text("EMC\n");
            continue; // nothing to show, though its cell counts as ink
        }
        const uint16_t* glyphs = t.glyphs.data();
        const double* offsets = t.offsets.data();
        const float* advances = t.advances.data();
        if (t.face != font || t.sizeUnits != size) {
            font = t.face;
            size = t.sizeUnits;
            out.text("/F").integer(font).ch(' ').real(size, 3).text(" Tf\n");
        }
        // The text matrix turns the page's downward y back up for the glyphs.
        if (first) {
            out.text("1 0 0 -1 ").real(t.x, 2).ch(' ').real(t.y, 2).text(" Tm");
            first = false;
        } else {
            out.real(t.x - lineX, 2).ch(' ').real(lineY - t.y, 2).text(" Td");
        }
        lineX = t.x;
        lineY = t.y;
        // Glyphs at their natural advance need no adjustment; any other gets one, in thousandths of an em.
        bool adjusted = false;
        for (size_t k = 1; k < count && !adjusted; ++k)
            adjusted = std::abs(offsets[k] - offsets[k - 1] - advances[k - 1] * size / 1000) > 0.05;
        if (std::abs(offsets[0]) > 0.05)
            adjusted = true;
        out.text(adjusted ? "[<" : "<");
        for (size_t k = 0; k < count; ++k) {
            if (adjusted) {
                const double natural = k == 0 ? 0 : offsets[k - 1] + advances[k - 1] * size / 1000;
                const double shift = offsets[k] - natural;
                if (std::abs(shift) > 0.05) {
                    out.ch('>').real(-shift * 1000 / size, 1).ch('<');
                }
            }
            const uint16_t g = glyphs[k];
            const char hex[4] = {kHex[g >> 12], kHex[(g >> 8) & 15], kHex[(g >> 4) & 15], kHex[g & 15]};
            bytes.append(hex, 4);
        }
        out.text(adjusted ? ">]TJ\n" : ">Tj\n");
        if (t.endsActualText)
            out.text("EMC\n");
    }
    out.text("ET\n");
}

void ContentWriter::paintedBox(const DeviceBox& box, int32_t c) {
    Out& out = out_;
    const int red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    out.text("q ");
    if (red == green && green == blue)
        out.real(red / 255.0, 3).text(" g ");
    else
        out.real(red / 255.0, 3).ch(' ').real(green / 255.0, 3).ch(' ').real(blue / 255.0, 3).text(" rg ");
    out.integer(box.x).ch(' ').integer(box.y).ch(' ').integer(box.w).ch(' ').integer(box.h).text(" re f Q\n");
}

} // namespace

QByteArray pdfPageContent(const DisplayList& list, const PdfPageGeometry& page, InkIndex& ink) {
    QByteArray bytes;
    bytes.reserve(qsizetype(list.itemCount()) * 12 + 256);
    ContentWriter writer(bytes, page);
    list.replay(page, ink, writer);
    return bytes;
}
