// The two plug-in points of a symbology: the line filter and the composition of one label.
#pragma once

#include "frame/app_profile.h"
#include "frame/label_state.h"
#include "frame/printer.h"
#include "frame/settings.h"

#include <QString>
#include <optional>

// What a label composition draws with: the surface, the cursor and label values, the settings and renderer.
struct LabelContext {
    Printer& printer;
    LabelState& state;
    const Module1::SettingsRecord& settings;
    RendererVariant renderer;
};

class Symbology {
public:
    virtual ~Symbology() = default;
    // The line as read in; nothing (skip it) or the text to compose.
    virtual std::optional<QString> filterLine(const QString& line) const = 0;
    // Draws one label at (CursorX, CursorY); leaves CursorX at its right end and CursorY unchanged.
    virtual void composeLabel(const QString& text, LabelContext& ctx) const = 0;
};
