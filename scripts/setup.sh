#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (skipping what is there), then configures and builds.
# Usage: scripts/setup.sh [--demo|--package] [build-dir] [extra cmake args...]
#   --demo     only what the three programs need, and only they are built (no tests, fuzzers or benchmarks)
#   --package  as --demo, plus the Debian packaging tools; the programs built for /usr with Debian's
#              hardening flags (scripts/package.sh packs them)
# Exit status 3: packages are missing and this user cannot install them (the message says what to run).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mode=tests
case ${1:-} in
--demo) mode=demo && shift ;;
--package) mode=package && shift ;;
esac
build=${1:-$here/build}
shift || true
source "$here/scripts/runtime_dir.sh"

# The programs: compiler, CMake and Ninja, Qt 6, the serif and sans faces they print with; labelsheet's PDF
# writer subsets fonts with HarfBuzz, finds their files with fontconfig and compresses with libdeflate; the
# programs print on CUPS queues through libcups.
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev fonts-liberation libharfbuzz-dev
          libfontconfig-dev libdeflate-dev libcups2-dev)
purpose="build tools, Qt 6, fonts, font subsetting and compression"
# The Debian package: dependencies from the binaries (dpkg-shlibdeps), and lintian to check the result.
package_tools=(dpkg-dev lintian)
case $mode in
tests)
    # The tests: GoogleTest, Google Benchmark, zlib (reading PDF streams), bar code and PDF readers, every
    # locale, clang with its sanitizer run-times, a CUPS daemon for the printer queue test, and what the
    # install and package tests check with (desktop entries, manual pages, the package), and qpdf, Ghostscript
    # and MuPDF to check and render labelsheet's own PDF as other readers do; DejaVu, the faces the text tests
    # need for symbols and Arabic that the label's serif face lacks; glabels' label templates (10 MiB), which
    # the sheet catalogue's check reads (LibreOffice's database, 77 MiB with what it needs, is left out).
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev zbar-tools poppler-utils locales-all clang
               libclang-rt-14-dev cups-daemon cups-client desktop-file-utils man-db "${package_tools[@]}" qpdf
               ghostscript mupdf-tools fonts-dejavu-core glabels-data)
    purpose+=", test tools, clang, a CUPS daemon for the printer queue test (Debian also starts it as a service),"
    purpose+=" the packaging checks"
    ;;
package)
    packages+=("${package_tools[@]}")
    purpose+=", Debian packaging tools"
    ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            {
                echo "setup: these Debian packages are missing: ${missing[*]}"
                echo "setup: installing them needs root, and sudo is not installed. Ask an administrator to run:"
                echo "    apt-get update && apt-get install -y ${missing[*]}"
                echo "setup: then run this command again."
            } >&2
            exit 3
        fi
        sudo=(sudo)
    fi
    apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
    echo "setup: updating the package lists (${#missing[@]} of our packages are missing: ${missing[*]})" >&2
    "${apt[@]}" update -qq
    # apt's own account of what it would install, with what they depend on.
    plan=$("${apt[@]}" install --assume-no "${missing[@]}" 2>&1 || true)
    count=$(sed -nE 's/.* ([0-9]+) newly installed.*/\1/p' <<<"$plan")
    disk=$(sed -nE 's/^After this operation, (.*) of additional disk space will be used\./\1/p' <<<"$plan")
    echo "setup: installing ${count:-the} packages (${disk:-some} of disk): $purpose" >&2
    log=$(mktemp "${TMPDIR:-/tmp}/labels-apt.XXXXXX")
    # apt's status lines give the progress; everything else goes to the log, shown if apt fails.
    if ! "${apt[@]}" install -y -q -o APT::Status-Fd=1 "${missing[@]}" 2>&1 | awk -v logfile="$log" '
        /^(dlstatus|pmstatus):/ {
            split($0, f, ":")
            step = f[1] == "dlstatus" ? "downloading" : "installing"
            if (step != last) { last = step; shown = -1 }
            # dlstatus:ITEM:PERCENT:TEXT; pmstatus:PACKAGE:PERCENT:TEXT, the package maybe with :ARCH
            i = 3
            if (step == "installing") for (i = 3; f[i] !~ /^[0-9.]+$/ && i < length(f); i++) ;
            tenth = int(f[i] / 10)
            if (tenth > shown) { printf "setup: %s %d%%\n", step, tenth * 10 > "/dev/stderr"; shown = tenth }
            next
        }
        { print > logfile }'; then
        tail -n 30 "$log" >&2
        echo "setup: apt-get install failed (whole log: $log)" >&2
        exit 1
    fi
    rm -f "$log"
    echo "setup: installed" >&2
fi

targets=()
case $mode in
demo)
    options=(-DLABELS_BUILD_TESTS=OFF -DLABELS_BUILD_BENCH=OFF)
    targets=(--target lintra quarnel labelsheet)
    ;;
package)
    # Everything that installs, for /usr (where the programs look for their examples and decide where the
    # settings go), with the optimisation and hardening flags of a Debian package.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    options=(-DLABELS_BUILD_TESTS=OFF -DLABELS_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
             "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
             "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
    ;;
tests)
    options=(-DLABELS_BUILD_TESTS=ON -DLABELS_BUILD_BENCH=ON)
    ;;
esac
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@" >/dev/null
echo "setup: building in $build" >&2
# Ninja's step lines shortened to one line every tenth of the way; compiler messages pass whole.
cmake --build "$build" "${targets[@]}" 2>&1 | awk '
    /^\[[0-9]+\/[0-9]+\] / {
        split(substr($1, 2), n, "/")
        tenth = int(n[1] * 10 / n[2])
        if (tenth > shown) { printf "setup: built %d%% (%s)\n", tenth * 10, substr($1, 2, length($1) - 2); shown = tenth; fflush() }
        next
    }
    /^ninja: no work to do/ { print "setup: up to date"; next }
    { print; fflush() }' >&2
