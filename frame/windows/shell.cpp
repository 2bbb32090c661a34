// Opening a document or web address the way the desktop does.
#include "frame/windows/shell.h"

#include <QDesktopServices>
#include <QUrl>

void ShellOpen(const QString& target) {
    // fromUserInput takes both "https://..." and a local path, as the shell's "open" verb does.
    (void)QDesktopServices::openUrl(QUrl::fromUserInput(target));
}
