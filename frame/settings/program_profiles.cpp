// The two programs' profiles, built once: the entry points bind their symbology, tests reuse the constants.
#include "frame/settings/program_profiles.h"

#include "frame/settings/parametri_layout.h"

AppProfile lintraProfile(const Symbology* symbology) {
    return {
        .programName = QStringLiteral("lintra"),
        .settingsFileName = QStringLiteral("lintra.inf"),
        .hasLineThickness = true,
        .hasCommandLineStep = true,
        .windowTitle = QStringLiteral("Code 39 labels - Velmora Labelworks"),
        .fileBoxLeftTwips = 1680,
        .renderer = kSettableWidthRenderer,
        .symbology = symbology,
        .parametriLayout = &kLintraParametri,
    };
}

AppProfile quarnelProfile(const Symbology* symbology) {
    return {
        .programName = QStringLiteral("quarnel"),
        .settingsFileName = QStringLiteral("quarnel.inf"),
        .hasLineThickness = false,
        .hasCommandLineStep = false,
        .windowTitle = QStringLiteral("GTIN-13 bar code labels - Velmora Labelworks"),
        .fileBoxLeftTwips = 1560,
        .renderer = kFixedWidthRenderer,
        .symbology = symbology,
        .parametriLayout = &kQuarnelParametri,
    };
}
