#!/usr/bin/env bash
# Prints how many labelsheet symbols zbar reads once a sheet is rasterized as printers fill dots (no
# anti-aliasing: Ghostscript, and pdftoppm), today and with --bar-width-reduction / --snap-dpi, so the rates
# can be compared over time. Usage: bench/printer_dots.sh [build-dir]
# Needs ghostscript, poppler-utils and zbar-tools (scripts/setup.sh installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BUILD_DIR:-$here/build}}
labelsheet=$build/apps/labelsheet/labelsheet
for tool in gs pdftoppm zbarimg; do
    command -v $tool >/dev/null || { echo "printer_dots: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$labelsheet" ] || { echo "printer_dots: no $labelsheet (build first)" >&2; exit 1; }
work=$(mktemp -d /tmp/labelsheet-dots.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# 40 Code 39 codes of 6 characters and 48 GTIN-13 numbers with their check digits, the same every run.
awk 'BEGIN { srand(14); s = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    for (i = 0; i < 40; i++) { c = ""; for (k = 0; k < 6; k++) c = c substr(s, int(rand() * 36) + 1, 1); print c } }' \
    >"$work/code39.txt"
awk 'BEGIN { srand(13); for (i = 0; i < 48; i++) { c = ""; sum = 0
    for (k = 0; k < 12; k++) { d = int(rand() * 10); c = c d; sum += d * (k % 2 ? 3 : 1) }
    print c (10 - sum % 10) % 10 } }' >"$work/gtin13.txt"

# 2 labels a row, 21 mm apart: the text under one row never reaches the next row's bars.
grid=(--labels-per-row 2 --rows 24 --top 10 --left 10 --hgap 25 --vpitch 21 --page-size 170x520)
printf '%-44s %5s %-9s %s\n' case dpi raster decoded
row() { # NAME SYMBOLOGY DPI ARGS...
    local name=$1 sym=$2 dpi=$3
    shift 3
    "$labelsheet" --symbology "$sym" --data "$work/$sym.txt" "${grid[@]}" "$@" -o "$work/s.pdf" 2>/dev/null
    local total
    total=$(wc -l <"$work/$sym.txt")
    rm -f "$work"/p-*
    gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pnggray -r"$dpi" -dGraphicsAlphaBits=1 -dTextAlphaBits=1 \
        -sOutputFile="$work/p-gs-%d.png" "$work/s.pdf"
    printf '%-44s %5s %-9s %s/%s\n' "$name" "$dpi" gs \
        "$(zbarimg -q --raw "$work"/p-gs-*.png 2>/dev/null | sort -u | grep -cxFf "$work/$sym.txt")" "$total"
    pdftoppm -r "$dpi" -gray -aa no -aaVector no "$work/s.pdf" "$work/p-pp"
    printf '%-44s %5s %-9s %s/%s\n' "$name" "$dpi" pdftoppm \
        "$(zbarimg -q --raw "$work"/p-pp-*.pgm 2>/dev/null | sort -u | grep -cxFf "$work/$sym.txt")" "$total"
}
row "code39 0.25" code39 300 --line-thickness 0.25
row "code39 0.25 reduction 0.05" code39 300 --line-thickness 0.25 --bar-width-reduction 0.05
row "code39 0.19" code39 300 --line-thickness 0.19
row "code39 0.19 reduction 0.05" code39 300 --line-thickness 0.19 --bar-width-reduction 0.05
row "gtin13" gtin13 203
row "gtin13 reduction 0.05" gtin13 203 --bar-width-reduction 0.05
row "code39 0.2502" code39 203 --line-thickness 0.2502
row "code39 0.19 snap 203 reduction 0.05" code39 203 --line-thickness 0.19 --snap-dpi 203 --bar-width-reduction 0.05
row "code39 0.25 600 dpi" code39 600 --line-thickness 0.25
row "code39 0.25 reduction 0.05 600 dpi" code39 600 --line-thickness 0.25 --bar-width-reduction 0.05
