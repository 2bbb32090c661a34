// quarnel: GTIN-13 label sheets.
#include "frame/parametri_layout.h"
#include "frame/program.h"
#include "gtin13/gtin13_symbology.h"

int main(int argc, char** argv) {
    const AppProfile profile{
        .programName = QStringLiteral("quarnel"),
        .settingsFileName = QStringLiteral("quarnel.inf"),
        .hasLineThickness = false,
        .hasCommandLineStep = false,
        .windowTitle = QStringLiteral("GTIN-13 bar code labels - Velmora Labelworks"),
        .fileBoxLeftTwips = 1560,
        .renderer = kFixedWidthRenderer,
        .symbology = &gtin13Symbology(),
        .parametriLayout = &kQuarnelParametri,
    };
    return runProgram(argc, argv, profile);
}
