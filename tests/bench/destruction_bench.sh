#!/usr/bin/env bash
# 1 000 source windows pinned and destroyed mid-capture in a row on a private X desktop
# (tests/e2e/destruction_test.cpp, which CI runs with 50): prints tovalo's open files, resident
# memory and top-level X windows after 100 and after all of them, and fails when they grow.
#
#   tests/bench/destruction_bench.sh [count]   (run by hand; not part of CI)
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-1000}
# TOVALO_BENCH_BUILD picks the build to use (default build/debug, as the suite builds it).
build=${TOVALO_BENCH_BUILD:-build/debug}
cmake --build "$build" -j "$(nproc)" --target tovalo tovalo_e2e_tests >/dev/null
TOVALO_DESTRUCTION_COUNT="$count" "$build/tests/tovalo_e2e_tests" \
    --gtest_filter='DestructionTest.*' 2>/dev/null | grep -E '^\[ (measured|      OK|  FAILED) \]|Failure|Expected|Which is|actual' 
