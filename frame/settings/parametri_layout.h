// The two layouts of the parameters dialog Parametri: caption, client area and controls in tab order, in
// twips.
#pragma once

#include <span>

enum class ControlKind { Label, TextBox, ReadOnlyTextBox, Button };

struct ControlLayout {
    const char* name; // the control's name, also its Qt objectName
    ControlKind kind;
    const char* caption; // labels and buttons; "&" marks the access key
    int leftTwips;
    int topTwips;
    int widthTwips;
    int heightTwips;
};

struct ParametriLayout {
    const char* caption;
    int clientWidthTwips;
    int clientHeightTwips;
    std::span<const ControlLayout> controls; // in tab order; Label8 and Text8 only where LineThickness exists
};

// lintra: with the line-thickness row.
extern const ParametriLayout kLintraParametri;
// quarnel: no line-thickness row, a shorter Label1 caption, the lower rows moved.
extern const ParametriLayout kQuarnelParametri;

// 1440 twips to the inch: pixels = twips x logical DPI / 1440.
int twipsToPixels(int twips, int logicalDpi);
