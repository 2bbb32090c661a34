// One page of labelsheet's PDF: what it draws, in the order drawn, and the content stream made from it.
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

// A box in device units, from the page's top-left corner, y downwards.
struct PdfBox {
    int32_t x, y, w, h;
};

} // namespace

void PdfPage::addText(const PdfText& text) {
    items_.push_back({text.inkMm, 0, int(texts_.size())});
    int actualText = -1;
    if (!text.actualText.isEmpty()) {
        actualText = int(actualTexts_.size());
        actualTexts_.push_back(text.actualText);
    }
    texts_.push_back({text.font, text.sizeUnits, text.x, text.y, text.inkMm, glyphs_.size(),
                      text.glyphs.size(), actualText, text.endsActualText});
    glyphs_.insert(glyphs_.end(), text.glyphs.begin(), text.glyphs.end());
    offsets_.insert(offsets_.end(), text.offsets.begin(), text.offsets.end());
    advances_.insert(advances_.end(), text.advances.begin(), text.advances.end());
}

void PdfPage::reserveLike(const PdfPage& other) {
    items_.reserve(other.items_.size());
    texts_.reserve(other.texts_.size());
    glyphs_.reserve(other.glyphs_.size());
    offsets_.reserve(other.offsets_.size());
    advances_.reserve(other.advances_.size());
}

QByteArray PdfPage::content(const PdfPageGeometry& page, InkIndex& ink) const {
    QByteArray bytes;
    bytes.reserve(qsizetype(items_.size()) * 12 + 256);
    Out out(bytes);
    out.real(page.pointsPerUnit, 9)
        .text(" 0 0 ")
        .real(-page.pointsPerUnit, 9)
        .text(" 0 ")
        .integer(page.heightPt)
        .text(" cm\n");

    std::vector<PdfBox> blacks;
    std::vector<int> texts;
    auto flushBlack = [&] {
        if (blacks.empty())
            return;
        std::stable_sort(blacks.begin(), blacks.end(),
                         [](const PdfBox& a, const PdfBox& b) { return a.y != b.y ? a.y < b.y : a.h < b.h; });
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
                    const PdfBox& b = blacks[groupEnd];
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
                    .integer(origin)
                    .ch(' ')
                    .integer(y)
                    .text(" cm\n");
                for (; k < groupEnd; ++k)
                    out.integer((blacks[k].x - origin) / unit)
                        .text(" 0 ")
                        .integer(blacks[k].w / unit)
                        .text(" 1 re\n");
                out.text("f Q\n");
            }
            first = end;
        }
        if (flat) {
            for (const PdfBox& b : blacks)
                if (b.h <= 0)
                    out.integer(b.x).ch(' ').integer(b.y).ch(' ').integer(b.w).ch(' ').integer(b.h).text(
                        " re\n");
            out.text("f\n");
        }
        blacks.clear();
    };
    auto flushText = [&] {
        if (texts.empty())
            return;
        out.text("BT\n");
        int font = -1;
        double size = 0, lineX = 0, lineY = 0;
        bool first = true;
        for (const int index : texts) {
            const Text& t = texts_[size_t(index)];
            if (t.actualText >= 0) {
                out.text("/Span<</ActualText<FEFF");
                for (const QChar c : actualTexts_[size_t(t.actualText)]) {
                    const char16_t u = c.unicode();
                    const char hex[4] = {kHex[u >> 12], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15],
                                         kHex[u & 15]};
                    bytes.append(hex, 4);
                }
                out.text(">>>BDC\n");
            }
            if (t.count == 0) {
                if (t.endsActualText)
                    out.text("EMC\n");
                continue; // nothing to show, though its cell counts as ink
            }
            const uint16_t* glyphs = &glyphs_[t.first];
            const double* offsets = &offsets_[t.first];
            const float* advances = &advances_[t.first];
            if (t.font != font || t.sizeUnits != size) {
                font = t.font;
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
            // Glyphs at their natural advance need no adjustment; any other gets one, in thousandths of an
            // em.
            bool adjusted = false;
            for (size_t k = 1; k < t.count && !adjusted; ++k)
                adjusted = std::abs(offsets[k] - offsets[k - 1] - advances[k - 1] * size / 1000) > 0.05;
            if (t.count > 0 && std::abs(offsets[0]) > 0.05)
                adjusted = true;
            out.text(adjusted ? "[<" : "<");
            for (size_t k = 0; k < t.count; ++k) {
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
        texts.clear();
    };

    auto outside = [&page](const RectMm& r) {
        // Also true for NaN corners.
        return !(r.x2 > 0 && r.x1 < page.widthMm && r.y2 > 0 && r.y1 < page.heightMm);
    };
    auto device = [&page](double mm) { return std::round(mm * page.unitsPerMm); };
    ink.clear();
    for (const Item& item : items_) {
        const RectMm& r = item.r;
        if (outside(r))
            continue;
        if (item.text >= 0) {
            texts.push_back(item.text);
            ink.add(r);
            continue;
        }
        if (!(r.x2 > r.x1 && r.y2 > r.y1))
            continue;
        const double x1 = device(r.x1), y1 = device(r.y1);
        const PdfBox box{int32_t(x1), int32_t(y1), int32_t(device(r.x2) - x1), int32_t(device(r.y2) - y1)};
        if (item.colour == 0) {
            blacks.push_back(box);
            ink.add(r);
            continue;
        }
        // White paints over what lies beneath; over bare paper it changes nothing.
        if (item.colour == 0xFFFFFF && !ink.overlaps(r))
            continue;
        if (item.colour != 0xFFFFFF)
            ink.add(r);
        flushBlack();
        flushText();
        const int32_t c = item.colour;
        const int red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
        out.text("q ");
        if (red == green && green == blue)
            out.real(red / 255.0, 3).text(" g ");
        else
            out.real(red / 255.0, 3)
                .ch(' ')
                .real(green / 255.0, 3)
                .ch(' ')
                .real(blue / 255.0, 3)
                .text(" rg ");
        out.integer(box.x).ch(' ').integer(box.y).ch(' ').integer(box.w).ch(' ').integer(box.h).text(
            " re f Q\n");
    }
    flushBlack();
    flushText();
    return bytes;
}
