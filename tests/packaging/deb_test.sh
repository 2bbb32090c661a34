#!/usr/bin/env bash
# The Debian package as scripts/package.sh builds it: one file, labelsheets_VERSION_amd64.deb, with no lintian
# error; the installed files in place, owned by root with their modes, the programs stripped; control fields
# naming the package, version, architecture, maintainer, section and description, and dependencies on
# run-time libraries and the fonts only, nothing of the build.
# Usage: deb_test.sh SOURCE-DIR WORK-DIR
set -euo pipefail
source=$1 tree=$2
for tool in dpkg-deb lintian readelf cpack; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}
version=$(sed -nE 's/^project\(labelsheets VERSION ([0-9.]+) .*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || { echo "no project version in $source/CMakeLists.txt" >&2; exit 1; }

mkdir -p "$tree"
rm -rf "$tree/dist"
if ! BUILD_DIR=$tree/build DIST_DIR=$tree/dist bash "$source/scripts/package.sh" >"$tree/package.log" 2>&1; then
    cat "$tree/package.log" >&2
    echo "scripts/package.sh failed" >&2
    exit 1
fi
grep '^E:' "$tree/package.log" && fail "lintian reports errors"
debs=("$tree"/dist/*)
[ "${#debs[@]}" -eq 1 ] || { echo "package.sh left ${#debs[@]} files: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
[ "$(basename "$deb")" = "labelsheets_${version}_amd64.deb" ] || fail "package file named $(basename "$deb")"

# --- Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = labelsheets ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
field Maintainer | grep -Eqx '[^<>]+ <[^<>@ ]+@[^<>@ ]+>' || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 4 ] || fail "Description has no long text: $description"
grep -q 'labelsheet' <<<"$description" || fail "Description names no program: $description"
depends=$(field Depends)
# Every alternative of every dependency, without its version.
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//')
for needed in fonts-liberation libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6; do
    grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
# A run-time library or the fonts, never a development or build package.
for name in $names; do
    [[ $name =~ ^(lib[a-z0-9.+-]+|fonts-liberation)$ && $name != *-dev ]] || fail "Depends on $name: $depends"
done
for other in Recommends Suggests Pre-Depends; do
    [ -z "$(field "$other")" ] || fail "$other: $(field "$other")"
done

# --- Files: owner, mode and path of every entry.
expected="-rwxr-xr-x root/root usr/bin/labelsheet
-rwxr-xr-x root/root usr/bin/lintra
-rwxr-xr-x root/root usr/bin/quarnel
-rw-r--r-- root/root usr/share/applications/lintra.desktop
-rw-r--r-- root/root usr/share/applications/quarnel.desktop
-rw-r--r-- root/root usr/share/bash-completion/completions/labelsheet
-rw-r--r-- root/root usr/share/doc/labelsheets/changelog.gz
-rw-r--r-- root/root usr/share/doc/labelsheets/copyright
-rw-r--r-- root/root usr/share/icons/hicolor/scalable/apps/lintra.svg
-rw-r--r-- root/root usr/share/icons/hicolor/scalable/apps/quarnel.svg
-rw-r--r-- root/root usr/share/labelsheets/examples/lintra/example.txt
-rw-r--r-- root/root usr/share/labelsheets/examples/quarnel/example.txt
-rw-r--r-- root/root usr/share/man/man1/labelsheet.1.gz
-rw-r--r-- root/root usr/share/man/man1/lintra.1.gz
-rw-r--r-- root/root usr/share/man/man1/quarnel.1.gz"
listing=$(dpkg-deb -c "$deb" | awk '{ path = $6; sub(/^\.\//, "", path); print $1, $2, path }')
files=$(grep -v '^d' <<<"$listing" | sort -k3)
[ "$files" = "$expected" ] || fail "package files differ:
$(diff <(echo "$expected") <(echo "$files"))"
odd_dirs=$(grep '^d' <<<"$listing" | grep -v '^drwxr-xr-x root/root ' || true)
[ -z "$odd_dirs" ] || fail "folders not drwxr-xr-x root/root: $odd_dirs"

unpacked=$tree/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
# The licence: MIT (Debian's Expat) for the labelsheets authors, the same text as LICENSE at the root.
copyright=$unpacked/usr/share/doc/labelsheets/copyright
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in Debian's machine-readable format"
grep -qx 'Copyright: 2026 the labelsheets authors' "$copyright" || fail "copyright does not name the labelsheets authors"
[ "$(grep -c '^License: Expat$' "$copyright")" -eq 2 ] || fail "copyright's files are not under the Expat (MIT) licence"
licence_text() { sed -E 's/^ //; s/^\.$//' | tr -s ' \n' ' '; }
from_deb=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -n '/^ /p' | licence_text)
from_root=$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" | licence_text)
[ -n "$from_root" ] && [ "$from_deb" = "$from_root" ] || fail "copyright's licence text is not LICENSE's"
head -n1 "$source/LICENSE" | grep -qx 'MIT License' || fail "LICENSE is not the MIT licence"
grep -qx 'Copyright (c) 2026 the labelsheets authors' "$source/LICENSE" || fail "LICENSE names other authors"
for program in labelsheet lintra quarnel; do
    sections=$(readelf -S -W "$unpacked/usr/bin/$program")
    grep -Eq '\.(debug_info|symtab) ' <<<"$sections" && fail "usr/bin/$program is not stripped"
done
rm -rf "$unpacked"
exit "$failed"
