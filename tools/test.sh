#!/usr/bin/env bash
# Runs every check: Release tests; Debug tests under AddressSanitizer and
# UndefinedBehaviorSanitizer; the threaded tests under ThreadSanitizer; every
# fuzz target for a while (FUZZ_SECONDS, 60 by default). Any failure fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/tools/install-deps.sh"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Qt is built without frame pointers: full unwinding lets leak suppressions see Qt frames.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tools/lsan.supp:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

step() { printf '\n=== %s ===\n' "$*"; }

step "Release build and tests"
tools/build.sh release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"

step "Debug build with AddressSanitizer and UndefinedBehaviorSanitizer"
tools/build.sh asan -DCMAKE_BUILD_TYPE=Debug -DORMEL2_SANITIZERS=address,undefined -DORMEL2_BUILD_BENCH=OFF
ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs"

step "ThreadSanitizer build of the threaded tests"
tools/build.sh tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMEL2_SANITIZERS=thread -DORMEL2_BUILD_BENCH=OFF
ctest --test-dir build/tsan --output-on-failure --no-tests=error -L threaded -j "$jobs"

step "Fuzz targets"
tools/fuzz.sh "${FUZZ_SECONDS:-60}"
