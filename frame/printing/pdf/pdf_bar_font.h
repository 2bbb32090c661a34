// The bar shapes of labelsheet's PDF: each module string that a job draws, at each height, one glyph of a
// Type 3 font made for the job, so a symbol is one short string.
#pragma once

#include "frame/printing/display_list.h"

#include <QByteArray>
#include <vector>

// Glyphs are drawn in the page's device units (the font matrix is the identity under a text matrix of scale
// 1) with d0, so every reader fills them as paths, at the edges the boxes would have: each advance and origin
// is a whole number of units.
class PdfBarFont {
public:
    explicit PdfBarFont(int insetUnits) : inset_(insetUnits) {}
    // The shape for `pattern`'s bars `heightUnits` tall: numbered from 0 in the order asked.
    int32_t add(const BarPattern& pattern, int32_t heightUnits);
    // A glyph that draws nothing and advances `units`: the space from one symbol to the next on a row.
    int32_t addSpace(int32_t units);
    int32_t shapes() const { return int32_t(procs_.size()); }

    // Codes a font holds: every byte but the ones a literal string would have to escape or could lose
    // (parentheses, backslash, line ends).
    static constexpr int kCodesPerFont = 250;
    static unsigned char code(int32_t shape);
    static int font(int32_t shape) { return shape / kCodesPerFont; }
    int fonts() const { return (shapes() + kCodesPerFont - 1) / kCodesPerFont; }

    // Font `index`'s dictionary, its glyph procedures to be objects firstProc, firstProc + 1, ... in order,
    // then its text mapping (toUnicode()).
    QByteArray fontDictionary(int index, int firstProc) const;
    std::vector<QByteArray> procedures(int index) const;
    // Every code stands for no text: readers that take no actual text from the content extract nothing
    // for the bars either.
    static QByteArray toUnicode();

private:
    int inset_;
    std::vector<QByteArray> procs_;
    std::vector<int32_t> advances_;
};
