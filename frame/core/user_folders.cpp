// The user's own folders: the home folder and the configuration home of the XDG base directory layout.
#include "frame/core/user_folders.h"

#include <QFile>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

bool isAbsolute(const QString& path) {
    return path.startsWith(u'/');
}

} // namespace

QString userHome() {
    const QString home = qEnvironmentVariable("HOME");
    if (isAbsolute(home))
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return QFile::decodeName(found->pw_dir);
    return {};
}

QString configHomeFrom(const QString& xdgConfigHome, const QString& home) {
    if (isAbsolute(xdgConfigHome))
        return xdgConfigHome;
    if (!isAbsolute(home))
        return {};
    QString folder = home;
    while (folder.endsWith(u'/'))
        folder.chop(1);
    return folder + QStringLiteral("/.config");
}

QString userConfigHome() {
    return configHomeFrom(qEnvironmentVariable("XDG_CONFIG_HOME"), userHome());
}
