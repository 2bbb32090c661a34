// One page of labelsheet's PDF: the content stream made from a page's display list.
#include "frame/printing/pdf/pdf_page.h"

#include "frame/printing/pdf/pdf_bar_font.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

namespace {

// Appends numbers and operators with no locale and no allocation per number: straight into the page's
// bytes, grown by doubling and cut to what was written by finish().
class Out {
public:
    explicit Out(QByteArray& bytes) : bytes_(bytes) {
        p_ = bytes_.data();
        end_ = p_ + bytes_.size();
    }
    Out& integer(int64_t v) {
        room(24);
        p_ = std::to_chars(p_, p_ + 24, v).ptr;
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
            ch('-');
        integer(abs / unit);
        int64_t frac = abs % unit;
        if (frac) {
            int digits = decimals;
            while (frac % 10 == 0) {
                frac /= 10;
                --digits;
            }
            room(size_t(digits) + 1);
            *p_++ = '.';
            for (int k = digits - 1; k >= 0; --k, frac /= 10)
                p_[k] = char('0' + frac % 10);
            p_ += digits;
        }
        return *this;
    }
    // A string literal, its length known when compiled.
    template <size_t N> Out& text(const char (&s)[N]) { return raw(s, N - 1); }
    Out& raw(const char* s, size_t n) {
        room(n);
        std::memcpy(p_, s, n);
        p_ += n;
        return *this;
    }
    Out& ch(char c) {
        room(1);
        *p_++ = c;
        return *this;
    }
    qsizetype offset() const { return p_ - bytes_.constData(); }
    // Takes out the byte at `at`, moving what follows it.
    void erase(qsizetype at) {
        char* from = bytes_.data() + at;
        std::memmove(from, from + 1, size_t(p_ - from - 1));
        --p_;
    }
    void finish() { bytes_.truncate(p_ - bytes_.constData()); }

private:
    void room(size_t n) {
        if (size_t(end_ - p_) < n)
            grow(n);
    }
    void grow(size_t n) {
        const qsizetype used = p_ - bytes_.constData();
        bytes_.resize(std::max(used + qsizetype(n), 2 * bytes_.size() + 256));
        p_ = bytes_.data() + used;
        end_ = bytes_.data() + bytes_.size();
    }
    QByteArray& bytes_;
    char* p_;
    char* end_;
};

// A new group once a box starts this far right of the last one's end (5 mm): each label's bars get their
// own origin and unit.
constexpr int32_t kNewOriginGap = 1000;
constexpr char kHex[] = "0123456789ABCDEF";

// The largest unit of both, for values not negative; most often the unit already divides the value.
int32_t commonUnit(int32_t unit, int32_t value) {
    return unit > 0 && value % unit == 0 ? unit : std::gcd(unit, value);
}

// The page's millimetres, y downwards, in its points.
QByteArray pageMatrix(const PdfPageGeometry& page) {
    QByteArray bytes;
    Out out(bytes);
    out.real(page.pointsPerUnit, 9)
        .text(" 0 0 ")
        .real(-page.pointsPerUnit, 9)
        .text(" 0 ")
        .real(page.heightPt, 3)
        .text(" cm\n");
    out.finish();
    return bytes;
}

// How the bar glyphs' text object opens, in their first font.
constexpr char kShapesOpening[] = "/Span<</ActualText()>>BDC\nBT\n";
constexpr char kFirstShapeFont[] = "/B0 1 Tf\n";

// Writes a page's content stream as the list replays it.
class ContentWriter final : public DisplayList::Sink {
public:
    ContentWriter(QByteArray& bytes, const PdfPageGeometry& page, const PdfFaceCodes& codes)
        : out_(bytes), inset_(page.blackInsetUnits), codes_(codes) {
        const QByteArray matrix = pageMatrix(page);
        out_.raw(matrix.constData(), size_t(matrix.size()));
    }
    void blackBoxes(std::vector<DeviceBox>& blacks) override;
    void texts(std::span<const DisplayList::Text> texts) override;
    void paintedBox(const DeviceBox& box, int32_t colour) override;
    void shapes(std::span<const DisplayList::Shapes> symbols) override;
    void finish() { out_.finish(); }

private:
    Out out_;
    int inset_;
    const PdfFaceCodes& codes_;
};

// The boxes by rows of one top, left to right, in groups under one translate-and-scale in the group's
// largest common units (a module, a band's height). Each pair of boxes is filled at a translation from the
// pair before, so the same bars are the same bytes wherever they stand and the compressor finds them again
// at a cheap level. A fill holds two boxes or more (an odd one joins the last pair): some viewers move the
// edges of a lone filled rectangle to whole pixels, which is not how a printer fills its dots.
void ContentWriter::blackBoxes(std::vector<DeviceBox>& blacks) {
    Out& out = out_;
    auto before = [](const DeviceBox& a, const DeviceBox& b) {
        return std::tie(a.y, a.x, a.w, a.h) < std::tie(b.y, b.x, b.w, b.h);
    };
    // The front end draws labels left to right, row by row: mostly in order already.
    if (!std::is_sorted(blacks.begin(), blacks.end(), before))
        std::sort(blacks.begin(), blacks.end(), before);
    bool flat = false; // boxes of no height keep their own form: a matrix must not be singular
    for (size_t k = 0; k < blacks.size();) {
        if (blacks[k].h <= 0) {
            flat = true;
            ++k;
            continue;
        }
        // One group: the boxes of this top up to a wide gap, measured in the largest units that divide all
        // their offsets and widths, and all their heights.
        const int32_t y = blacks[k].y, origin = blacks[k].x;
        int32_t lastEnd = origin, unit = 0, unitY = 0;
        size_t end = k, boxes = 0;
        for (; end < blacks.size(); ++end) {
            const DeviceBox& b = blacks[end];
            if (b.y != y || b.x - lastEnd > kNewOriginGap)
                break;
            if (b.h <= 0)
                continue;
            unit = commonUnit(commonUnit(unit, b.x - origin), b.w);
            unitY = commonUnit(unitY, b.h);
            ++boxes;
            lastEnd = std::max(lastEnd, b.x + b.w);
        }
        if (unit <= 0)
            unit = 1;
        out.text("q ")
            .integer(unit)
            .text(" 0 0 ")
            .integer(unitY)
            .ch(' ')
            .integer(origin + inset_)
            .ch(' ')
            .integer(y)
            .text(" cm\n");
        int32_t at = origin;
        for (size_t i = 0; k < end; ++k) {
            const DeviceBox& b = blacks[k];
            if (b.h <= 0) {
                flat = true;
                continue;
            }
            if (i % 2 == 0 && i > 0 && i + 1 < boxes) {
                out.text("f 1 0 0 1 ").integer((b.x - at) / unit).text(" 0 cm\n");
                at = b.x;
            }
            ++i;
            out.integer((b.x - at) / unit).text(" 0 ");
            if (inset_ > 0 && b.w > 2 * inset_)
                out.real(double(b.w - 2 * inset_) / unit, 4);
            else
                out.integer(b.w / unit);
            out.ch(' ').integer(b.h / unitY).text(" re\n");
        }
        out.text("f Q\n");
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

// Texts in one text object; a text that starts where the one before ends, on its baseline and in its face,
// continues its array.
void ContentWriter::texts(std::span<const DisplayList::Text> texts) {
    Out& out = out_;
    out.text("BT\n");
    int font = -1;
    double size = 0, lineX = 0, lineY = 0;
    bool first = true, open = false;
    double endX = 0, openY = 0; // where the open array's text ends, and its baseline
    // An array that moves no glyph is shown as its one string.
    qsizetype arrayAt = 0;
    bool adjusted = false;
    auto close = [&] {
        if (open && adjusted) {
            out.text(")]TJ\n");
        } else if (open) {
            out.erase(arrayAt);
            out.text(")Tj\n");
        }
        open = false;
    };
    // Literal strings: half the size of hex, and the compressor finds the repeats.
    auto byte = [&out](unsigned char b) {
        if (b == '(' || b == ')' || b == '\\')
            out.ch('\\').ch(char(b));
        else if (b == '\n')
            out.text("\\n");
        else if (b == '\r')
            out.text("\\r");
        else
            out.ch(char(b));
    };
    for (const DisplayList::Text& t : texts) {
        if (t.actualText) {
            close();
            out.text("/Span<</ActualText<FEFF");
            for (const QChar c : *t.actualText) {
                const char16_t u = c.unicode();
                const char hex[4] = {kHex[u >> 12], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
                out.raw(hex, 4);
            }
            out.text(">>>BDC\n");
        }
        const size_t count = t.glyphs.size();
        if (count == 0) {
            if (t.endsActualText) {
                close();
                out.text("EMC\n");
            }
            continue; // nothing to show, though its cell counts as ink
        }
        const uint16_t* glyphs = t.glyphs.data();
        static const PdfTextCodes kNoCharacters{QRawFont()};
        const PdfTextCodes* codes = size_t(t.face) < codes_.size() && codes_[size_t(t.face)]
                                        ? codes_[size_t(t.face)].get()
                                        : &kNoCharacters;
        const double* offsets = t.offsets.data();
        const float* advances = t.advances.data();
        // Joined only where the text stands exactly where the one before ends: an adjustment rounded to a
        // tenth of a thousandth of an em would move glyphs by a little, which viewers round to pixels.
        const bool joins = open && t.face == font && t.sizeUnits == size && t.y == openY && !t.actualText &&
                           std::abs(t.x + offsets[0] - endX) <= 0.05;
        if (!joins) {
            close();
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
            arrayAt = out.offset();
            adjusted = false;
            out.text("[(");
            open = true;
            openY = t.y;
            endX = t.x;
        }
        // Each glyph at its natural advance from the one before (the first from where the array stands)
        // needs nothing; any other gets an adjustment, in thousandths of an em.
        for (size_t k = 0; k < count; ++k) {
            const double natural = k == 0 ? endX - t.x : offsets[k - 1] + advances[k - 1] * size / 1000;
            const double shift = offsets[k] - natural;
            if (std::abs(shift) > 0.05) {
                out.ch(')').real(-shift * 1000 / size, 1).ch('(');
                adjusted = true;
            }
            unsigned char code[3];
            const int n = codes->encode(glyphs[k], code);
            for (int b = 0; b < n; ++b)
                byte(code[b]);
        }
        endX = t.x + offsets[count - 1] + advances[count - 1] * size / 1000;
        if (t.endsActualText) {
            close();
            out.text("EMC\n");
        }
    }
    close();
    out.text("ET\n");
}

// Each symbol as strings of the bar fonts' glyphs, one string while the glyphs follow on from each other in
// one font; a symbol to the right of the one before on its row joins its string by the space glyph between
// them. Readers extract nothing for them: an empty actual text stands for them all.
void ContentWriter::shapes(std::span<const DisplayList::Shapes> symbols) {
    Out& out = out_;
    out.text(kShapesOpening);
    int font = -1;
    bool first = true, open = false;
    int32_t lineX = 0, lineY = 0, atX = 0; // the string's start and where its last glyph ends
    auto glyph = [&](int32_t shape, int32_t x, int32_t y, int32_t advance) {
        const int f = PdfBarFont::font(shape);
        if (!(open && f == font && y == lineY && x == atX)) {
            if (open)
                out.text(")Tj\n");
            if (f != font) {
                font = f;
                if (f == 0)
                    out.text(kFirstShapeFont); // as the shared opening has it
                else
                    out.text("/B").integer(f).text(" 1 Tf\n");
            }
            if (first) {
                out.text("1 0 0 1 ").integer(x).ch(' ').integer(y).text(" Tm");
                first = false;
            } else {
                out.integer(x - lineX).ch(' ').integer(y - lineY).text(" Td");
            }
            lineX = x;
            lineY = y;
            out.ch('(');
            open = true;
        }
        out.ch(char(PdfBarFont::code(shape)));
        atX = x + advance;
    };
    for (const DisplayList::Shapes& s : symbols) {
        if (s.space >= 0 && open && s.y == lineY && atX + s.spaceAdvance == s.xs[0])
            glyph(s.space, atX, s.y, s.spaceAdvance);
        for (size_t k = 0; k < s.shapes.size(); ++k)
            glyph(s.shapes[k], s.xs[k], s.y, s.advances[k]);
    }
    if (open)
        out.text(")Tj\n");
    out.text("ET\nEMC\n");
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

QByteArray pdfPageContent(const DisplayList& list, const PdfPageGeometry& page, const PdfFaceCodes& codes,
                          InkIndex& ink) {
    QByteArray bytes(qsizetype(list.itemCount()) * 32 + 256, Qt::Uninitialized);
    ContentWriter writer(bytes, page, codes);
    list.replay(page, ink, writer);
    writer.finish();
    return bytes;
}

std::vector<QByteArray> pdfSharedOpenings(const PdfPageGeometry& page) {
    const QByteArray matrix = pageMatrix(page);
    return {matrix + kShapesOpening + kFirstShapeFont, matrix};
}
