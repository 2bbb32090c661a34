#!/usr/bin/env bash
# The install rules, from a staged install (DESTDIR, prefix /usr) of the build: exactly the files the package
# ships, with their modes; desktop entries that validate and name an installed program and icon; manual pages
# that format without a warning and, with the bash completion, know every labelsheet option. Then the
# installed programs run as a user whose home is a temporary folder, from a folder that user may not write:
# labelsheet prints both installed examples and every label scans; lintra and quarnel, driven through Options
# and OK, save their settings in the configuration home.
# Usage: install_test.sh BUILD-DIR DIALOG-DRIVER.so SOURCE-DIR
set -euo pipefail
build=$1 driver=$2 source=$3
for tool in cmake desktop-file-validate man pdftoppm zbarimg setpriv; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}

# Under /tmp and open to all: an unprivileged user must reach the staged programs wherever the build lies.
work=$(mktemp -d /tmp/labels-install-test.XXXXXX)
chmod 755 "$work"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }
examples=$stage/usr/share/labelsheets/examples

# --- The files, as the package ships them.
expected_files="755 usr/bin/labelsheet
755 usr/bin/lintra
755 usr/bin/quarnel
644 usr/share/applications/lintra.desktop
644 usr/share/applications/quarnel.desktop
644 usr/share/bash-completion/completions/labelsheet
644 usr/share/doc/labelsheets/changelog.gz
644 usr/share/doc/labelsheets/copyright
644 usr/share/icons/hicolor/scalable/apps/lintra.svg
644 usr/share/icons/hicolor/scalable/apps/quarnel.svg
644 usr/share/labelsheets/examples/lintra/example.txt
644 usr/share/labelsheets/examples/quarnel/example.txt
644 usr/share/man/man1/labelsheet.1.gz
644 usr/share/man/man1/lintra.1.gz
644 usr/share/man/man1/quarnel.1.gz"
installed=$(cd "$stage" && find . ! -type d -printf '%m %P\n' | sort -k2)
[ "$installed" = "$expected_files" ] || fail "installed files differ:
$(diff <(echo "$expected_files") <(echo "$installed"))"
for program in lintra quarnel; do
    cmp -s "$source/examples/$program/example.txt" "$examples/$program/example.txt" ||
        fail "the installed $program example is not examples/$program/example.txt"
done

# --- Desktop entries: valid, and naming what is installed.
for program in lintra quarnel; do
    entry=$stage/usr/share/applications/$program.desktop
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $program.desktop: $out"
    [ -z "$out" ] || fail "desktop-file-validate $program.desktop says: $out"
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    [ -x "$stage/usr/bin/${exec_line%% *}" ] || fail "$program.desktop runs '$exec_line', not an installed program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$stage/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$program.desktop names icon '$icon'"
    grep -qx "Name=$program" "$entry" || fail "$program.desktop has no Name=$program"
    grep -Eqx 'Categories=(.*;)?(Office|Utility);.*' "$entry" || fail "$program.desktop is not in Office or Utility"
    head -c 200 "$stage/usr/share/icons/hicolor/scalable/apps/$program.svg" | grep -q '<svg ' ||
        fail "$program.svg is not an SVG image"
done

# --- Manual pages: no formatter warning; labelsheet's page and the completion know every option of --help.
for page in labelsheet lintra quarnel; do
    file=$stage/usr/share/man/man1/$page.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) ||
        fail "man $page.1 failed: $warnings"
    [ -z "$warnings" ] || fail "man $page.1 warns: $warnings"
done
grep -q 'XDG_CONFIG_HOME' <(zcat "$stage/usr/share/man/man1/lintra.1.gz") ||
    fail "lintra.1 does not say where the settings live"
# The option column of --help: "  -o, --output <file>    Output file..." gives -o and --output.
options=$(QT_QPA_PLATFORM=offscreen "$stage/usr/bin/labelsheet" --help | grep -E '^  -' |
    sed -E 's/^  //; s/( <[a-z]+>)? {2,}.*$//' | tr ',' '\n' | tr -d ' ' | sort -u)
[ "$(wc -l <<<"$options")" -ge 20 ] || fail "labelsheet --help lists too few options: $options"
page=$(zcat "$stage/usr/share/man/man1/labelsheet.1.gz")
completion=$stage/usr/share/bash-completion/completions/labelsheet
for option in $options; do
    grep -qF -- "${option//-/\\-}" <<<"$page" || fail "labelsheet.1 does not describe $option"
    grep -qE -- "(^|[ '])$option( |'|\)|$)" "$completion" || fail "the bash completion does not offer $option"
done

# --- The bash completion: options, values and files, as bash asks for them.
mkdir -p "$work/files/sub folder"
touch "$work/files/a.pdf" "$work/files/b.png" "$work/files/c.txt" "$work/files/d.inf"
complete_words() { # WORD... : the completions for the last word
    (cd "$work/files" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _labelsheet; printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$@")
}
check_completion() { # EXPECTED WORD...
    local expected=$1 got
    shift
    got=$(complete_words "$@" | paste -sd ' ')
    [ "$got" = "$expected" ] || fail "completing '$*': got '$got', expected '$expected'"
}
check_completion "code39 gtin13" labelsheet --symbology ""
check_completion "gtin13" labelsheet --symbology g
check_completion "code39" labelsheet --symbology = c
check_completion "--symbology" labelsheet --sym
check_completion "--label --labels-per-row --left --line-thickness --list-sheets" labelsheet --l
check_completion "a.pdf b.png sub folder" labelsheet --data x.txt -o ""
check_completion "d.inf sub folder" labelsheet --settings ""
check_completion "- a.pdf b.png c.txt d.inf sub folder" labelsheet --data ""
check_completion "" labelsheet --top ""
# Sheet names and makers' codes, from the installed program's own catalogue (no label database of this
# machine).
PATH=$stage/usr/bin:$PATH LABELS_SHEET_DATABASES= check_completion "a4-3x8-70x35 a4-3x8-70x36 a4-3x8-70x37" \
    labelsheet --sheet a4-3x8-70
PATH=$stage/usr/bin:$PATH LABELS_SHEET_DATABASES= check_completion "L7651 L7654 L7656 L7658" labelsheet --sheet L765
check_completion "d.inf sub folder" labelsheet --write-settings ""
check_completion "tab" labelsheet --column 2 --delimiter t
check_completion "--add-check-digit" labelsheet --add
# Every page size offered is one labelsheet takes.
for size in $(complete_words labelsheet --page-size ""); do
    status=0
    QT_QPA_PLATFORM=offscreen "$stage/usr/bin/labelsheet" --symbology gtin13 --data "$examples/quarnel/example.txt" \
        --page-size "$size" --check 2>/dev/null || status=$?
    [ "$status" -ne 2 ] || fail "the completion offers page size $size, which labelsheet refuses"
done

# --- The installed programs, run as a user with a home of its own in a folder it may not write.
home=$work/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
if [ "$(id -u)" -eq 0 ]; then
    # Root may write anywhere: the programs run as nobody, who may not write the staged folders.
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chown -R nobody:nogroup "$home"
else
    as_user=()
    chmod -R a-w "$stage"
fi
# The sanitizer build's suppression files, where that user may read them.
cp "$source"/cmake/sanitizers/*.supp "$work/"
cp "$driver" "$work/dialog_driver.so"
chmod 644 "$work"/*.supp "$work/dialog_driver.so"
# run_as_user [NAME=VALUE...]: program_and_args in the user's home, with a clean environment and these
# variables (set after the change of user, so that setpriv itself preloads nothing).
run_as_user() {
    (cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
        LSAN_OPTIONS="suppressions=$work/lsan.supp" UBSAN_OPTIONS="suppressions=$work/ubsan.supp" \
        "${as_user[@]}" env "$@" "${program_and_args[@]}")
}
bin_before=$(ls -A "$stage/usr/bin")

# labelsheet on the installed examples, as the README's grids lay them out; every label scans.
scan() { # SYMBOLOGY EXAMPLE EXPECTED-CODES GRID...
    local symbology=$1 data=$2 expected=$3 out
    shift 3
    out=$home/$symbology.pdf
    program_and_args=("$stage/usr/bin/labelsheet" --symbology "$symbology" --data "$data" "$@" -o "$out")
    if ! run_as_user >"$work/labelsheet.log" 2>&1; then
        fail "labelsheet $symbology: $(cat "$work/labelsheet.log")"
        return
    fi
    pdftoppm -r 300 -gray "$out" "$work/$symbology-page"
    local decoded
    decoded=$(zbarimg -q --raw "$work/$symbology"-page*.pgm 2>/dev/null | sort)
    [ "$decoded" = "$(sort <<<"$expected")" ] || fail "labelsheet $symbology: decoded
$decoded
expected
$expected"
}
# GTIN-13: the lines of exactly 13 digits after trimming spaces; Code 39: every line with a character left
# after trimming, in capitals.
gtin13_codes=$(sed -nE 's/^ *([0-9]{13}) *$/\1/p' "$examples/quarnel/example.txt")
code39_codes=$(sed -E 's/^ +//; s/ +$//' "$examples/lintra/example.txt" | grep -v '^$' | tr '[:lower:]' '[:upper:]')
scan gtin13 "$examples/quarnel/example.txt" "$gtin13_codes" \
    --labels-per-row 3 --rows 8 --top 15 --left 20 --hgap 40 --vpitch 35
scan code39 "$examples/lintra/example.txt" "$code39_codes" \
    --labels-per-row 2 --rows 10 --top 15 --left 12 --hgap 12 --vpitch 25

# lintra and quarnel: Options, OK, Exit; the defaults and the installed example land in the configuration
# home, with private folders, and nothing beside the executables.
check_settings() { # PROGRAM FILE EXPECTED-LINE [env assignments...]
    local program=$1 file=$2 line=$3 status=0
    shift 3
    program_and_args=("$stage/usr/bin/$program")
    run_as_user "LD_PRELOAD=$work/dialog_driver.so" "$@" >"$work/$program.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "$program ended with status $status: $(cat "$work/$program.log")"
    grep -q 'dialog driver: Exit' "$work/$program.log" || fail "$program was not driven to Exit: $(cat "$work/$program.log")"
    if [ ! -f "$file" ]; then
        fail "$program saved no $file: $(cat "$work/$program.log")"
        return
    fi
    cmp -s "$file" <(printf '%s\r\n' "$line") || fail "$file holds '$(cat -A "$file")', expected '$line' and CR LF"
    [ "$(stat -c %a "$(dirname "$file")")" = 700 ] || fail "$(dirname "$file") is not private to the user"
}
check_settings lintra "$home/.config/lintra/lintra.inf" \
    "1,1,25,25,0,0,0.325,\"$examples/lintra/example.txt\""
[ "$(stat -c %a "$home/.config")" = 700 ] || fail "$home/.config is not private to the user"
check_settings quarnel "$home/elsewhere/quarnel/quarnel.inf" \
    "1,1,25,25,0,0,\"$examples/quarnel/example.txt\"" "XDG_CONFIG_HOME=$home/elsewhere"
[ "$(ls -A "$stage/usr/bin")" = "$bin_before" ] || fail "something was written beside the installed programs"

exit "$failed"
