// The bar module renderer: one filled box per module, coordinates in double rounded to float at the
// hand-over.
#include "frame/draw_modules.h"

#include "frame/checked.h"

#include <limits>

void DrawModules(const QString& modules, LabelContext& ctx) {
    Printer& printer = ctx.printer;
    LabelState& state = ctx.state;
    const RendererVariant& variant = ctx.renderer;

    printer.setScaleMode(kScaleMillimetres);

    const double w = variant.widthFromLineThickness ? double(ctx.settings.LineThickness) : 0.325;
    // The digits' 7-module patterns get 10 mm bars; guards (3 and 5 modules) reach one fifth lower.
    const double h = variant.heightByLength && modules.size() != 7 ? 12.0 : 10.0;

    // The module count is a 16-bit value: a longer working string overflows before anything is drawn.
    const qsizetype n = modules.size() + (variant.trailingSpaceModule ? 1 : 0);
    if (n > std::numeric_limits<int16_t>::max())
        throw RuntimeError::overflow();

    const QChar* chars = modules.constData();
    const qsizetype given = modules.size();
    for (qsizetype k = 0; k < n; ++k) {
        // The appended module is the inter-character gap, a "0".
        const bool space = k >= given || chars[k] == u'0';
        const float x1 = toFloatChecked(state.CursorX);
        const float y1 = toFloatChecked(state.CursorY);
        const float x2 = toFloatChecked(state.CursorX + w);
        const float y2 = toFloatChecked(state.CursorY + h);
        printer.Line(x1, y1, x2, y2, space ? kWhite : kBlack);
        state.CursorX += w;
    }
}
