// The program's life: application object, fonts, main window, the error boundary and the exit status.
#pragma once

#include "frame/settings/app_profile.h"

#include <functional>

class quarnelcode;

// Names a file to which a window program saves a picture of its loaded main window, then ends (the demo's
// pictures); read only when set.
inline constexpr char kWindowShotVariable[] = "LABELS_WINDOW_SHOT";

// Runs in place of the event loop once the main window is shown; its result is the exit status.
using WhenShown = std::function<int(quarnelcode&)>;

// The whole command line is lintra's data file path (quarnel ignores it).
int runProgram(int argc, char** argv, const AppProfile& profile, const WhenShown& whenShown = {});
