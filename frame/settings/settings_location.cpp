// Where a program keeps its settings file and finds its example data: beside the executable where that works,
// else in the user's configuration folder and among the installed examples.
#include "frame/settings/settings_location.h"

#include "frame/core/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Set by the build from its install folders; the defaults are the package's.
#ifndef LABELS_INSTALL_BINDIR
#define LABELS_INSTALL_BINDIR "/usr/bin"
#endif
#ifndef LABELS_EXAMPLES_FROM_BINDIR
#define LABELS_EXAMPLES_FROM_BINDIR "../share/labelsheets/examples"
#endif

namespace Module1 {

namespace {

QString configHome(const SettingsPlace& place) {
    return configHomeFrom(place.xdgConfigHome, place.home);
}

bool sameFolder(const QString& a, const QString& b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString installedBinDir() {
    return QStringLiteral(LABELS_INSTALL_BINDIR);
}

QString configSettingsPath(const SettingsPlace& place) {
    const QString home = configHome(place);
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + u'/' + place.programName + u'/' + place.settingsFileName);
}

QString decideSettingsPath(const SettingsPlace& place) {
    const QString beside = QDir::toNativeSeparators(place.executableDir + u'/' + place.settingsFileName);
    if (place.fileBesideExecutable || (place.executableDirWritable && !place.executableDirInstalled))
        return beside;
    const QString config = configSettingsPath(place);
    // Without a home the file stays beside the executable, where a save reports why it fails.
    return config.isEmpty() ? beside : config;
}

SettingsPlace settingsPlace(const AppProfile& profile, const QString& executableDir) {
    SettingsPlace place;
    place.executableDir = executableDir;
    place.settingsFileName = profile.settingsFileName;
    place.programName = profile.programName;
    place.fileBesideExecutable = QFileInfo(executableDir + u'/' + profile.settingsFileName).isFile();
    // The effective user's right to create a file there; a read-only file system refuses it too.
    place.executableDirWritable =
        faccessat(AT_FDCWD, QFile::encodeName(executableDir).constData(), W_OK | X_OK, AT_EACCESS) == 0;
    place.executableDirInstalled = sameFolder(executableDir, installedBinDir());
    place.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    place.home = userHome();
    return place;
}

QString settingsPathFor(const AppProfile& profile) {
    return decideSettingsPath(settingsPlace(profile, QCoreApplication::applicationDirPath()));
}

SaveResult makeSettingsFolder() {
    if (!Profile)
        return {};
    const QString config =
        configSettingsPath(settingsPlace(*Profile, QCoreApplication::applicationDirPath()));
    if (config.isEmpty() || config != SettingsPath)
        return {};
    const QString folder = QFileInfo(config).path();
    // Each missing folder from the top down, private to the user as the XDG layout asks.
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        return {false, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    if (!QFileInfo(folder).isDir())
        return {false, QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(ENOTDIR)))};
    return {};
}

QString examplePath() {
    return decideExamplePath(QCoreApplication::applicationDirPath(),
                             Profile ? Profile->programName : QString());
}

QString decideExamplePath(const QString& executableDir, const QString& programName) {
    const QString beside = QDir::toNativeSeparators(executableDir + QStringLiteral("/example.txt"));
    if (QFileInfo(beside).isFile() || programName.isEmpty())
        return beside;
    const QString installed =
        QDir::cleanPath(executableDir + QStringLiteral("/" LABELS_EXAMPLES_FROM_BINDIR "/") + programName +
                        QStringLiteral("/example.txt"));
    return QFileInfo(installed).isFile() ? installed : beside;
}

} // namespace Module1
