#!/usr/bin/env bash
# Builds the Debian package dist/labelsheets_VERSION_amd64.deb on Debian 12: installs what it needs (as the
# set-up does), builds the programs for /usr, packs them with CPack and checks the package with lintian.
# BUILD_DIR (default build-package) and DIST_DIR (default dist) name the folders. Exits non-zero when the
# build fails or lintian reports an error.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-package}
dist=${DIST_DIR:-$here/dist}

"$here/scripts/setup.sh" --package "$build"

echo "package: packing" >&2
rm -rf "$build/dist"
if ! (cd "$build" && cpack --config CPackConfig.cmake >"$build/cpack.log" 2>&1); then
    cat "$build/cpack.log" >&2
    echo "package: cpack failed" >&2
    exit 1
fi
debs=("$build"/dist/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package: cpack made no single package: ${debs[*]}" >&2
    exit 1
fi
mkdir -p "$dist"
deb=$dist/$(basename "${debs[0]}")
rm -f "$dist"/labelsheets_*.deb
cp "${debs[0]}" "$deb"

echo "package: lintian $deb" >&2
status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
[ -n "$report" ] && printf '%s\n' "$report" >&2
if ((status)); then
    echo "package: lintian reports errors (status $status)" >&2
    exit 1
fi
echo "package: $deb ($(du -k "$deb" | cut -f1) KB); lintian: $(grep -c '^W:' <<<"$report" || true) warnings, no error" >&2
