// The user's own folders: the home folder and the configuration home of the XDG base directory layout.
#pragma once

#include <QString>

// $HOME when it is absolute, else the home folder of the password database (as under some service
// managers, or with HOME unset); empty when neither is known.
QString userHome();

// The configuration home from its parts: `xdgConfigHome` when absolute (a relative one is to be ignored),
// else `home`/.config ("/.config" for a home of "/", never "//.config"); empty when neither is absolute.
QString configHomeFrom(const QString& xdgConfigHome, const QString& home);

// configHomeFrom($XDG_CONFIG_HOME, userHome()).
QString userConfigHome();
