// The bar shapes of labelsheet's PDF as glyphs of Type 3 fonts made for the job.
#include "frame/printing/pdf/pdf_bar_font.h"

#include <array>

namespace {

// The control characters first (C0, DEL, C1): a reader that takes no text mapping from a Type 3 font
// (Ghostscript) then extracts the bars as control characters, never as stray letters; the printable bytes
// only after those 62.
constexpr std::array<unsigned char, PdfBarFont::kCodesPerFont> kCodes = [] {
    std::array<unsigned char, PdfBarFont::kCodesPerFont> codes{};
    size_t n = 0;
    auto take = [&](int from, int to) {
        for (int c = from; c <= to; ++c)
            if (c != '\n' && c != '\r' && c != '(' && c != ')' && c != '\\')
                codes[n++] = static_cast<unsigned char>(c);
    };
    take(0x01, 0x1F);
    take(0x7F, 0x9F);
    take(0x20, 0x7E);
    take(0xA0, 0xFF);
    return codes;
}();

} // namespace

unsigned char PdfBarFont::code(int32_t shape) {
    return kCodes[size_t(shape % kCodesPerFont)];
}

int32_t PdfBarFont::add(const BarPattern& pattern, int32_t heightUnits) {
    // As the boxes: on a dot grid each black box stands `inset_` units inside its edges. A glyph of one bar
    // draws it twice: some viewers move the edges of a lone filled rectangle to whole pixels.
    QByteArray proc = QByteArray::number(pattern.advanceUnits) + " 0 d0\n";
    QByteArray bars;
    for (const BarPattern::Bar& b : pattern.bars) {
        const int32_t x = b.x + inset_, w = b.w > 2 * inset_ ? b.w - 2 * inset_ : b.w;
        bars += QByteArray::number(x) + " 0 " + QByteArray::number(w) + ' ' + QByteArray::number(heightUnits) +
                " re\n";
    }
    if (pattern.bars.size() == 1)
        bars += bars;
    if (!bars.isEmpty())
        proc += bars + "f\n";
    procs_.push_back(proc);
    advances_.push_back(pattern.advanceUnits);
    return shapes() - 1;
}

int32_t PdfBarFont::addSpace(int32_t units) {
    procs_.push_back(QByteArray::number(units) + " 0 d0\n");
    advances_.push_back(units);
    return shapes() - 1;
}

QByteArray PdfBarFont::fontDictionary(int index, int firstProc) const {
    const int32_t first = index * kCodesPerFont;
    const int32_t end = std::min(shapes(), first + kCodesPerFont);
    QByteArray procs, differences, widths;
    std::array<int32_t, 256> width{};
    int firstCode = 255, lastCode = 1;
    for (int32_t s = first; s < end; ++s) {
        const int c = code(s);
        const QByteArray name = "/b" + QByteArray::number(s - first);
        procs += name + ' ' + QByteArray::number(firstProc + (s - first)) + " 0 R";
        differences += QByteArray::number(c) + name + ' ';
        width[size_t(c)] = advances_[size_t(s)];
        firstCode = std::min(firstCode, c);
        lastCode = std::max(lastCode, c);
    }
    firstCode = std::min(firstCode, lastCode);
    for (int c = firstCode; c <= lastCode; ++c)
        widths += (c > firstCode ? " " : "") + QByteArray::number(width[size_t(c)]);
    return "<</Type/Font/Subtype/Type3/FontBBox[0 0 0 0]/FontMatrix[1 0 0 1 0 0]/CharProcs<<" + procs +
           ">>/Encoding<</Type/Encoding/Differences[" + differences.trimmed() + "]>>/FirstChar " +
           QByteArray::number(firstCode) + "/LastChar " + QByteArray::number(lastCode) + "/Widths[" + widths +
           "]/Resources<<>>/ToUnicode " + QByteArray::number(firstProc + (end - first)) + " 0 R>>";
}

QByteArray PdfBarFont::toUnicode() {
    QByteArray map = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                     "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<00><FF>\nendcodespacerange\n";
    for (int from = 0; from < 256; from += 128) {
        map += "128 beginbfchar\n";
        for (int c = from; c < from + 128; ++c)
            map += '<' + QByteArray::number(c | 0x100, 16).mid(1).toUpper() + "><0020>\n";
        map += "endbfchar\n";
    }
    return map + "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
}

std::vector<QByteArray> PdfBarFont::procedures(int index) const {
    const int32_t first = index * kCodesPerFont;
    const int32_t end = std::min(shapes(), first + kCodesPerFont);
    return {procs_.begin() + first, procs_.begin() + end};
}
