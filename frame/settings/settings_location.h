// Where a program keeps its settings file and finds its example data: beside the executable where that works,
// else in the user's configuration folder and among the installed examples.
#pragma once

#include "frame/settings/app_profile.h"
#include "frame/settings/settings.h"

#include <QString>

namespace Module1 {

// What the choice of SettingsPath depends on; settingsPlace() reads it from the system, tests make their own.
struct SettingsPlace {
    QString executableDir;    // the running program's folder, as QCoreApplication::applicationDirPath()
    QString settingsFileName; // "lintra.inf"
    QString programName;      // "lintra": the folder in the configuration home
    bool fileBesideExecutable = false;  // a settings file already stands beside the executable
    bool executableDirWritable = false; // this user may create a file there
    // The folder the build installs the programs in (/usr/bin for the package): no user's settings belong
    // there, even when root may write it.
    bool executableDirInstalled = false;
    QString xdgConfigHome; // $XDG_CONFIG_HOME as found: maybe empty or relative
    QString home;          // the user's home folder, empty when unknown
};

// The one decision of SettingsPath: beside the executable when a settings file stands there or the folder is
// writable (and not the installed one); otherwise <configuration home>/<program>/<file>, the configuration
// home being $XDG_CONFIG_HOME when absolute, else $HOME/.config; beside the executable when neither is known.
QString decideSettingsPath(const SettingsPlace& place);

// The settings file in the user's configuration home, whatever stands beside the executable; empty when no
// configuration home is known.
QString configSettingsPath(const SettingsPlace& place);

// The folder the build installs the programs in, as configured (the package's: /usr/bin).
QString installedBinDir();

// The place of `profile`'s settings for this process: its executable, environment and user.
SettingsPlace settingsPlace(const AppProfile& profile, const QString& executableDir);
// decideSettingsPath for the running program.
QString settingsPathFor(const AppProfile& profile);

// Creates the folder of SettingsPath, mode 0700, when SettingsPath is the configuration home's file of
// Module1::Profile and the folder is missing; a failure names the folder and the system's reason.
SaveResult makeSettingsFolder();

// The example data of `programName`: example.txt beside the executable if it is there, else the installed
// example (<share>/labelsheets/examples/<program>/example.txt, found from the executable's folder) if that is
// there, else the path beside the executable.
QString decideExamplePath(const QString& executableDir, const QString& programName);

} // namespace Module1
