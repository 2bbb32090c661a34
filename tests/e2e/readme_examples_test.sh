#!/usr/bin/env bash
# The README's labelsheet examples, read from the README itself so that it cannot drift: in a folder laid out
# like the project's root after the demo, the README's PATH line and then each example run as written; each
# exits 0 without a warning, and the same command with --check finds no defect (a listing of the sheets, the
# writing of a settings file and a scan's measurement print nothing to check; the measurement reads the
# calibration page as labelsheet draws it to PNG). Examples on a printer queue are shown, not run; printer
# profiles are kept in the test's own folder.
# Usage: readme_examples_test.sh README.md path/to/labelsheet
set -euo pipefail
readme=$1 labelsheet=$2
source_dir=$(cd "$(dirname "$readme")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/labelsheet-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/examples" "$work/"
mkdir -p "$work/build/apps/labelsheet"
ln -s "$labelsheet" "$work/build/apps/labelsheet/labelsheet"

# The commands are the README's indented code lines that set the PATH or start labelsheet.
mapfile -t path_lines < <(sed -nE 's/^    (export PATH=.*)$/\1/p' "$readme")
mapfile -t examples < <(sed -nE 's/^    (labelsheet .*)$/\1/p' "$readme")
[ "${#path_lines[@]}" -eq 1 ] || { echo "README: expected one PATH line, found ${#path_lines[@]}" >&2; exit 1; }
[ "${#examples[@]}" -gt 0 ] || { echo "README: no labelsheet example found" >&2; exit 1; }

cd "$work"
# The scan the measurement example reads: the calibration page as PNG, as a perfect printer and scanner give it.
QT_QPA_PLATFORM=offscreen "$labelsheet" --symbology code39 --calibration --snap-dpi 300 -o "$work/scan.png" \
    --dpi 300 2>/dev/null
mv "$work/scan-1.png" "$work/scan.png"
failed=0
for example in "${examples[@]}"; do
    if [[ $example == *--printer* ]]; then
        echo "shown, not run (needs a printer queue): $example"
        continue
    fi
    for command in "$example" "$example --check"; do
        # A listing, a settings file and a measurement print nothing to check.
        [[ ($example == *--check* || $example == *--measure-calibration* || $example == *--list-sheets* ||
            $example == *--write-settings*) && $command != "$example" ]] && continue
        # Printer profiles: kept in this folder, not the user's; they print no sheet to check.
        [[ $example == *-profile* && $command != "$example" ]] && continue
        status=0
        out=$(env -i HOME="$HOME" XDG_CONFIG_HOME="$work/config" PATH=/usr/bin:/bin \
            bash -c "${path_lines[0]} && $command" 2>&1) || status=$?
        if [ "$status" -ne 0 ]; then
            echo "README example failed with status $status: $command" >&2
            echo "$out" >&2
            failed=1
        elif grep -q "warning:" <<<"$out"; then
            echo "README example warns of its own sheet: $command" >&2
            echo "$out" >&2
            failed=1
        else
            echo "ok: $command"
        fi
    done
done
exit "$failed"
