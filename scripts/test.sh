#!/usr/bin/env bash
# The test job: every unit and end-to-end test once under AddressSanitizer
# and UndefinedBehaviorSanitizer, then each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
# As many build and test jobs as cores, unless CMAKE_BUILD_PARALLEL_LEVEL
# (the builds) or CTEST_PARALLEL_LEVEL (the tests) says how many.
build_jobs=() test_jobs=()
[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || build_jobs=(-j "$(nproc)")
[ -n "${CTEST_PARALLEL_LEVEL:-}" ] || test_jobs=(-j "$(nproc)")
fuzz_seconds=${FUZZ_SECONDS:-20}

cmake --preset asan
cmake --build --preset asan "${build_jobs[@]}"
ctest --preset asan "${test_jobs[@]}"

cmake --preset fuzz
cmake --build --preset fuzz "${build_jobs[@]}"
list=build/fuzz/fuzz-targets.txt
if [ -s "$list" ]; then
  while read -r bin seeds; do
    work=$(mktemp -d)
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
    echo "fuzz: $(basename "$bin") for ${fuzz_seconds}s"
    "$bin" -seed=1 -artifact_prefix="$work.crash-" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=0 "$work" >"$work.log" 2>&1 || { tail -n 60 "$work.log"; exit 1; }
    rm -rf "$work" "$work.log"
  done <"$list"
fi
echo "fuzz targets: all ran clean"
