// lintra: Code 39 label sheets.
#include "code39/code39_symbology.h"
#include "frame/parametri_layout.h"
#include "frame/program.h"

int main(int argc, char** argv) {
    const AppProfile profile{
        .programName = QStringLiteral("lintra"),
        .settingsFileName = QStringLiteral("lintra.inf"),
        .hasLineThickness = true,
        .hasCommandLineStep = true,
        .windowTitle = QStringLiteral("Code 39 labels - Velmora Labelworks"),
        .fileBoxLeftTwips = 1680,
        .renderer = kSettableWidthRenderer,
        .symbology = &code39Symbology(),
        .parametriLayout = &kLintraParametri,
    };
    return runProgram(argc, argv, profile);
}
