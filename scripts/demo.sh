#!/usr/bin/env bash
# The main job: sets up, builds and prints the example data of both symbologies with labelsheet, as a PDF
# sheet and PNG page previews; also shows both programs' main windows. Everything goes to out/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/setup.sh" --demo "$build"
source "$here/scripts/runtime_dir.sh"
out=$here/out
mkdir -p "$out"
labelsheet=$build/apps/labelsheet/labelsheet

# Code 39 at the programs' 0.325 mm modules, two 67.6 mm labels a row; GTIN-13 three a row, 3 x 8 on A4.
code39_grid=(--labels-per-row 2 --rows 10 --top 15 --left 12 --hgap 12 --vpitch 25)
gtin13_grid=(--labels-per-row 3 --rows 8 --top 15 --left 20 --hgap 40 --vpitch 35)
for sym in code39 gtin13; do
    case $sym in
    code39) data=$here/examples/lintra/example.txt grid=("${code39_grid[@]}") ;;
    gtin13) data=$here/examples/quarnel/example.txt grid=("${gtin13_grid[@]}") ;;
    esac
    rm -f "$out/$sym".pdf "$out/$sym"-*.png
    "$labelsheet" --symbology "$sym" --data "$data" "${grid[@]}" --skipped -o "$out/$sym.pdf"
    "$labelsheet" --symbology "$sym" --data "$data" "${grid[@]}" -o "$out/$sym.png" --dpi 150 2>/dev/null
    echo "demo: $sym labels of $(basename "$(dirname "$data")")/example.txt -> $out/$sym.pdf" \
        "(previews: $(cd "$out" && ls "$sym"-*.png | tr '\n' ' '))"
done
"$labelsheet" --symbology gtin13 --data "$here/examples/quarnel/example.txt" "${gtin13_grid[@]}" --check || true

for app in lintra quarnel; do
    shot="$out/$app-window.png"
    # The programs take no options: the environment asks for the picture, and they end once it is saved.
    QT_QPA_PLATFORM=offscreen LABELS_WINDOW_SHOT=$shot "$build/apps/$app/$app"
    echo "demo: $app main window -> $shot"
done
