// The bar module renderer: the only code that turns modules into boxes.
#pragma once

#include "frame/symbology.h"

// Draws one box per module at the cursor ("0" white, anything else black) and advances CursorX.
void DrawModules(const QString& modules, LabelContext& ctx);
