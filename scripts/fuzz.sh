#!/usr/bin/env bash
# Fuzzes every target for longer than the test suite does, all at once, one core each.
# Usage: scripts/fuzz.sh [seconds-per-target] (default 600). Builds the sanitizer tree if needed; new inputs
# go to build-asan/fuzz/corpus/<target>, findings to build-asan/fuzz/artifacts.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
asan_build=${ASAN_BUILD_DIR:-$here/build-asan}
"$here/scripts/setup.sh" "$asan_build" -DCMAKE_CXX_COMPILER=clang++ -DLABELS_FUZZ=ON -DLABELS_BUILD_BENCH=OFF
cd "$asan_build/fuzz"
pids=()
targets=()
for exe in fuzz_*; do
    [ -f "$exe" ] && [ -x "$exe" ] && targets+=("$exe")
done
for exe in "${targets[@]}"; do
    name=${exe#fuzz_}
    dict=()
    [ -f "$here/fuzz/$name.dict" ] && dict=(-dict="$here/fuzz/$name.dict")
    mkdir -p "corpus/$name" artifacts
    ./"$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3000 -print_final_stats=1 \
        -artifact_prefix="artifacts/$name-" "${dict[@]}" "corpus/$name" "$here/fuzz/corpus/$name" \
        > "$name.log" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for exe in "${targets[@]}"; do
    name=${exe#fuzz_}
    echo "fuzz: $name: $(grep -E '^Done' "$name.log" || echo 'FAILED, see '"$asan_build/fuzz/$name.log")"
done
exit $status
