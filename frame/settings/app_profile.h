// The constants that make one deliverable out of the frame: names, settings layout, window and renderer.
#pragma once

#include <QString>

class Symbology;
struct ParametriLayout;

// How DrawModules turns a module string into boxes for one program.
struct RendererVariant {
    bool widthFromLineThickness; // module width from Settings.LineThickness, else the fixed 0.325 mm
    bool heightByLength;         // 10 mm for 7-character strings and 12 mm otherwise, else always 10 mm
    bool trailingSpaceModule;    // one "0" appended to every string: the inter-character gap
};

// Code 39: the user sets the module width; every call ends with the inter-character gap.
inline constexpr RendererVariant kSettableWidthRenderer{true, false, true};
// GTIN-13: fixed 0.325 mm modules; guard patterns (not 7 long) reach 2 mm lower than the digits.
inline constexpr RendererVariant kFixedWidthRenderer{false, true, false};

struct AppProfile {
    QString programName;      // "lintra", "quarnel"
    QString settingsFileName; // "lintra.inf", "quarnel.inf"
    bool hasLineThickness;    // eight settings values instead of seven
    bool hasCommandLineStep;  // the command line replaces DataFile at every LoadSettings
    QString windowTitle;
    int fileBoxLeftTwips; // left edge of the main window's file box Text2
    RendererVariant renderer;
    const Symbology* symbology;
    // The parameters dialog's controls; without one, the layout matching hasLineThickness.
    const ParametriLayout* parametriLayout = nullptr;
};
