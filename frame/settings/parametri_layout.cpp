// The two layouts of the parameters dialog Parametri: caption, client area and controls in tab order, in
// twips.
#include "frame/settings/parametri_layout.h"

#include <array>
#include <cmath>

namespace {

using enum ControlKind;

// Name, kind, caption, left, top, width, height; the row's place is its tab index. Text8 comes after ".."
// although it stands above the file row.
constexpr std::array<ControlLayout, 19> kLintraControls{{
    {"Label1", Label, "Labels per row/Numero di etichette per riga", 120, 120, 3015, 495},
    {"Text1", TextBox, "", 3120, 120, 855, 375},
    {"Label2", Label, "Total rows/Numero di righe", 120, 720, 3015, 375},
    {"Text2", TextBox, "", 3120, 720, 855, 375},
    {"Label3", Label, "Top margin/Margine superiore (mm)", 120, 1200, 3015, 615},
    {"Text3", TextBox, "", 3120, 1200, 855, 375},
    {"Label4", Label, "Left margin/Margine sinistro (mm)", 120, 1800, 3015, 615},
    {"Text4", TextBox, "", 3120, 1800, 855, 375},
    {"Label5", Label, "Horizontal space/Spazio orizzontale (mm)", 120, 2400, 3015, 495},
    {"Text5", TextBox, "", 3120, 2400, 855, 375},
    {"Label6", Label, "Vertical space/Spazio verticale (mm)", 120, 3000, 3015, 495},
    {"Text6", TextBox, "", 3120, 3000, 855, 375},
    {"Command1", Button, "&OK", 6720, 4920, 1215, 495},
    {"Text7", ReadOnlyTextBox, "", 3120, 4200, 4335, 375},
    {"Label7", Label, "File/Archivio", 120, 4200, 3015, 375},
    {"Command2", Button, "..", 7560, 4200, 375, 375},
    {"Text8", TextBox, "", 3120, 3600, 855, 375},
    {"Label8", Label, "Line thickness/Spessore linee (mm)", 120, 3600, 2895, 495},
    {"Command3", Button, "&Cancel/Annulla", 5400, 4920, 1215, 495},
}};

// Without the line-thickness row Cancel takes tab index 16.
constexpr std::array<ControlLayout, 17> kQuarnelControls{{
    {"Label1", Label, "Labels per row/Etichette per riga", 120, 120, 2775, 495},
    {"Text1", TextBox, "", 3120, 120, 855, 375},
    {"Label2", Label, "Total rows/Numero di righe", 120, 720, 3015, 375},
    {"Text2", TextBox, "", 3120, 720, 855, 375},
    {"Label3", Label, "Top margin/Margine superiore (mm)", 120, 1200, 3015, 615},
    {"Text3", TextBox, "", 3120, 1200, 855, 375},
    {"Label4", Label, "Left margin/Margine sinistro (mm)", 120, 1920, 3015, 495},
    {"Text4", TextBox, "", 3120, 1920, 855, 375},
    {"Label5", Label, "Horizontal space/Spazio orizzontale (mm)", 120, 2520, 3015, 495},
    {"Text5", TextBox, "", 3120, 2520, 855, 375},
    {"Label6", Label, "Vertical space/Spazio verticale (mm)", 120, 3240, 3015, 495},
    {"Text6", TextBox, "", 3120, 3240, 855, 375},
    {"Command1", Button, "&OK", 6600, 4920, 1335, 495},
    {"Text7", ReadOnlyTextBox, "", 3120, 3840, 4335, 375},
    {"Label7", Label, "File/Archivio", 120, 3840, 3015, 375},
    {"Command2", Button, "..", 7560, 3840, 375, 375},
    {"Command3", Button, "&Cancel/Annulla", 5160, 4920, 1335, 495},
}};

} // namespace

// The caption is spelt as the programs have always shown it.
const ParametriLayout kLintraParametri{"Paramters/Parametri", 7965, 5415, kLintraControls};
const ParametriLayout kQuarnelParametri{"Paramters/Parametri", 7965, 5415, kQuarnelControls};

int twipsToPixels(int twips, int logicalDpi) {
    return int(std::lround(double(twips) * logicalDpi / 1440.0));
}
