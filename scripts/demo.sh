#!/usr/bin/env bash
# Sets up, builds and shows both programs' main windows under Xvfb; screenshots go to out/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/setup.sh" "$build"
mkdir -p "$here/out"
for app in lintra quarnel; do
    shot="$here/out/$app-window.png"
    QT_QPA_PLATFORM=offscreen "$build/apps/$app/$app" --screenshot "$shot"
    echo "demo: $app main window -> $shot"
done
