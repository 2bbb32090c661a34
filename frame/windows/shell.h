// Opening a document or web address the way the desktop does.
#pragma once

#include <QString>

// The maker's web site, opened by the main window's web menu entry.
inline const QString WebSiteAddress = QStringLiteral("https://www.velmora-labelworks.example/");

// Asks the desktop to open `target` (an address or a file path); a failure is silent.
void ShellOpen(const QString& target);
