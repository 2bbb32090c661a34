// The settings module: the process-wide Settings record, its file beside the executable, load and save.
#include "frame/settings.h"

namespace Module1 {
SettingsRecord Settings;
QString SettingsPath;
const AppProfile* Profile = nullptr;
QString CommandLine;
} // namespace Module1
