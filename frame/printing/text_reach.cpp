// How much of a long text the surfaces lay out.
#include "frame/printing/text_reach.h"

#include <algorithm>

QString partReachingPage(const QString& text, double roomPx, const QFontMetricsF& metrics) {
    constexpr qsizetype kMaxLaidOut = 16384;
    if (text.size() <= kTextLaidOutWhole)
        return text;
    const bool fromEnd = text.isRightToLeft();
    auto part = [&](qsizetype n) { return fromEnd ? text.right(n) : text.left(n); };
    if (!(roomPx > 0))
        return text.left(1);
    // Measured without its control characters, which only widen it: the part is never cut too short.
    auto widthPx = [&](qsizetype n) {
        QString shown = part(n);
        shown.removeIf([](QChar c) { return isControlCharacter(c.unicode()); });
        return metrics.horizontalAdvance(shown);
    };
    qsizetype n = kTextLaidOutWhole;
    while (n < text.size() && n < kMaxLaidOut && widthPx(n) <= roomPx)
        n *= 2;
    n = std::min(n, kMaxLaidOut);
    return n < text.size() ? part(n) : text;
}
