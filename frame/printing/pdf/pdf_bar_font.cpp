// The bar shapes of labelsheet's PDF as glyphs of Type 3 fonts made for the job.
#include "frame/printing/pdf/pdf_bar_font.h"

#include <array>

namespace {

constexpr std::array<unsigned char, PdfBarFont::kCodesPerFont> kCodes = [] {
    std::array<unsigned char, PdfBarFont::kCodesPerFont> codes{};
    size_t n = 0;
    for (int c = 1; c < 256; ++c)
        if (c != '\n' && c != '\r' && c != '(' && c != ')' && c != '\\')
            codes[n++] = static_cast<unsigned char>(c);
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
    int lastCode = 1;
    for (int32_t s = first; s < end; ++s) {
        const int c = code(s);
        const QByteArray name = "/b" + QByteArray::number(s - first);
        procs += name + ' ' + QByteArray::number(firstProc + (s - first)) + " 0 R";
        differences += QByteArray::number(c) + name + ' ';
        width[size_t(c)] = advances_[size_t(s)];
        lastCode = std::max(lastCode, c);
    }
    for (int c = 1; c <= lastCode; ++c)
        widths += (c > 1 ? " " : "") + QByteArray::number(width[size_t(c)]);
    return "<</Type/Font/Subtype/Type3/FontBBox[0 0 0 0]/FontMatrix[1 0 0 1 0 0]/CharProcs<<" + procs +
           ">>/Encoding<</Type/Encoding/Differences[" + differences.trimmed() + "]>>/FirstChar 1/LastChar " +
           QByteArray::number(lastCode) + "/Widths[" + widths + "]/Resources<<>>>>";
}

std::vector<QByteArray> PdfBarFont::procedures(int index) const {
    const int32_t first = index * kCodesPerFont;
    const int32_t end = std::min(shapes(), first + kCodesPerFont);
    return {procs_.begin() + first, procs_.begin() + end};
}
