// The two plug-in points of a symbology: the line filter and the composition of one label.
#pragma once

#include "frame/job/label_state.h"
#include "frame/printing/printer.h"
#include "frame/settings/app_profile.h"
#include "frame/settings/settings.h"

#include <QString>
#include <optional>

// How labelsheet fits bars to a printer's dots; the default is the programs' own drawing.
struct BarAdjustment {
    double reductionMm = 0; // every bar this much narrower, half on each side, its centre kept
    double snapDpi = 0;     // module width a whole number of dots at this resolution; 0: as set
    bool operator==(const BarAdjustment&) const = default;
};

// What a label composition draws with: the surface, the cursor and label values, the settings and renderer.
struct LabelContext {
    Printer& printer;
    LabelState& state;
    const Module1::SettingsRecord& settings;
    RendererVariant renderer;
    BarAdjustment bars = {};
};

class Symbology {
public:
    virtual ~Symbology() = default;
    // The line as read in; nothing (skip it) or the text to compose.
    virtual std::optional<QString> filterLine(const QString& line) const = 0;
    // Draws one label at (CursorX, CursorY); leaves CursorX at its right end and CursorY unchanged.
    virtual void composeLabel(const QString& text, LabelContext& ctx) const = 0;
};
