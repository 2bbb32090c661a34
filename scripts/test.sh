#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite in two stages: the normal build, then a clang build with ASan,
# UBSan and the libFuzzer targets (each fuzzed for a bounded time). Both stages run even if the first fails;
# the last line sums them up. Exits non-zero when any build, test or finding fails.
# SANITIZE=0 skips the sanitizer build (a quicker local run); CI always runs both.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
asan_build=${ASAN_BUILD_DIR:-$build-asan}
export QT_QPA_PLATFORM=offscreen
source "$here/scripts/runtime_dir.sh"
started=$SECONDS
summary=()
failed=0

# stage NAME BUILD-DIR CTEST-TIMEOUT [setup args...]: builds and tests one tree, adds its line to the summary.
stage() {
    local name=$1 dir=$2 timeout=$3 log
    shift 3
    local status=0
    "$here/scripts/setup.sh" "$dir" "$@" || status=$?
    # Missing packages that this user cannot install: the set-up's message is the whole story.
    if ((status == 3)); then exit 3; fi
    if ((status)); then
        summary+=("$name: BUILD FAILED")
        failed=1
        return
    fi
    log=$(mktemp "${TMPDIR:-/tmp}/labels-ctest.XXXXXX")
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout "$timeout" 2>&1 | tee "$log" || status=$?
    local counts
    counts=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$log")
    rm -f "$log"
    if [ -z "$counts" ]; then
        summary+=("$name: CTEST FAILED (status $status)")
        failed=1
        return
    fi
    local bad total
    read -r bad total <<<"$counts"
    if ((bad || status)); then
        summary+=("$name: $((total - bad))/$total passed, $bad FAILED")
        failed=1
    else
        summary+=("$name: $total/$total passed")
    fi
}

stage "normal build" "$build" 600
if [ "${SANITIZE:-1}" = 0 ] && [ "${CI:-}" != true ]; then
    summary+=("sanitizer build: skipped (SANITIZE=0)")
else
    # No benchmarks here: they prove nothing under the sanitizers and cost build time.
    stage "sanitizer build" "$asan_build" 900 -DCMAKE_CXX_COMPILER=clang++ -DLABELS_FUZZ=ON -DLABELS_BUILD_BENCH=OFF
fi
elapsed=$((SECONDS - started))
result=passed
((failed)) && result=FAILED
printf 'test: %s; %s; %s in %d min %02d s\n' "${summary[0]}" "${summary[1]}" "$result" $((elapsed / 60)) $((elapsed % 60))
exit "$failed"
