#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: the normal build, then a clang build with ASan, UBSan and
# the libFuzzer targets (each fuzzed for a bounded time). Exits non-zero when any test or finding fails.
# SANITIZE=0 skips the sanitizer build (a quicker local run); CI always runs both.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
asan_build=${ASAN_BUILD_DIR:-$build-asan}
export QT_QPA_PLATFORM=offscreen

"$here/scripts/setup.sh" "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600

if [ "${SANITIZE:-1}" = 0 ] && [ "${CI:-}" != true ]; then
    echo "test: sanitizer build skipped (SANITIZE=0)" >&2
    exit 0
fi
# No benchmarks here: they prove nothing under the sanitizers and cost build time.
"$here/scripts/setup.sh" "$asan_build" -DCMAKE_CXX_COMPILER=clang++ -DLABELS_FUZZ=ON -DLABELS_BUILD_BENCH=OFF
ctest --test-dir "$asan_build" --output-on-failure -j "$(nproc)" --timeout 900
