// One page of labelsheet's PDF: what it draws, in the order drawn, and the content stream made from it.
#include "frame/pdf/pdf_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

} // namespace

void PdfPage::addText(PdfText text) {
    items_.push_back({Item::Text, 0, {}, int(texts_.size())});
    texts_.push_back(std::move(text));
}

QByteArray PdfPage::content(int pageHeightPt, double pointsPerUnit) const {
    QByteArray bytes;
    bytes.reserve(qsizetype(items_.size()) * 12 + 256);
    Out out(bytes);
    out.real(pointsPerUnit, 9)
        .text(" 0 0 ")
        .real(-pointsPerUnit, 9)
        .text(" 0 ")
        .integer(pageHeightPt)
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
                const int32_t origin = blacks[k].x;
                out.text("q 1 0 0 ").integer(h).text(" ").integer(origin).ch(' ').integer(y).text(" cm\n");
                int32_t lastEnd = origin;
                for (; k < end; ++k) {
                    const PdfBox& b = blacks[k];
                    if (b.x < origin || b.x - lastEnd > kNewOriginGap)
                        break;
                    out.integer(b.x - origin).text(" 0 ").integer(b.w).text(" 1 re\n");
                    lastEnd = std::max(lastEnd, b.x + b.w);
                }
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
            const PdfText& t = texts_[size_t(index)];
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
            for (size_t k = 1; k < t.glyphs.size() && !adjusted; ++k)
                adjusted = std::abs(t.offsets[k] - t.offsets[k - 1] - t.advances[k - 1] * size / 1000) > 0.05;
            if (!t.glyphs.empty() && std::abs(t.offsets[0]) > 0.05)
                adjusted = true;
            out.text(adjusted ? "[<" : "<");
            for (size_t k = 0; k < t.glyphs.size(); ++k) {
                if (adjusted) {
                    const double natural = k == 0 ? 0 : t.offsets[k - 1] + t.advances[k - 1] * size / 1000;
                    const double shift = t.offsets[k] - natural;
                    if (std::abs(shift) > 0.05) {
                        out.ch('>').real(-shift * 1000 / size, 1).ch('<');
                    }
                }
                const uint16_t g = t.glyphs[k];
                const char hex[4] = {kHex[g >> 12], kHex[(g >> 8) & 15], kHex[(g >> 4) & 15], kHex[g & 15]};
                bytes.append(hex, 4);
            }
            out.text(adjusted ? ">]TJ\n" : ">Tj\n");
        }
        out.text("ET\n");
        texts.clear();
    };

    for (const Item& item : items_) {
        switch (item.kind) {
        case Item::Black:
            blacks.push_back(item.box);
            break;
        case Item::Text:
            texts.push_back(item.text);
            break;
        case Item::Paint: {
            flushBlack();
            flushText();
            const int32_t c = item.colour;
            const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            out.text("q ");
            if (r == g && g == b)
                out.real(r / 255.0, 3).text(" g ");
            else
                out.real(r / 255.0, 3).ch(' ').real(g / 255.0, 3).ch(' ').real(b / 255.0, 3).text(" rg ");
            const PdfBox& x = item.box;
            out.integer(x.x).ch(' ').integer(x.y).ch(' ').integer(x.w).ch(' ').integer(x.h).text(" re f Q\n");
            break;
        }
        }
    }
    flushBlack();
    flushText();
    return bytes;
}
