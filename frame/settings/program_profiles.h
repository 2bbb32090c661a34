// The two programs' profiles, built once: the entry points bind their symbology, tests reuse the constants.
#pragma once

#include "frame/settings/app_profile.h"

AppProfile lintraProfile(const Symbology* symbology = nullptr);
AppProfile quarnelProfile(const Symbology* symbology = nullptr);
