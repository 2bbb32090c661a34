// The program's life: application object, fonts, main window, the error boundary and the exit status.
#pragma once

#include "frame/app_profile.h"

int runProgram(int argc, char** argv, const AppProfile& profile);
