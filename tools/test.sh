#!/usr/bin/env bash
# Runs every check: the layer table and the formatter, Release tests, by ctest and each binary whole; Debug tests
# under AddressSanitizer and UndefinedBehaviorSanitizer; the threaded tests
# under ThreadSanitizer; every fuzz target for a while (FUZZ_SECONDS, 60 by
# default); the VST3 validator and Ardour renders on the built module
# (tools/host-checks.sh, which says so when a tool is not there). Any failure
# fails.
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
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/tools/tsan.supp}

step() { printf '\n=== %s ===\n' "$*"; }

step "Layers and formatting"
python3 tools/check-layers.py --self-test
python3 tools/check-layers.py
tools/check-format.sh

step "Release build and tests"
tools/build.sh release -DCMAKE_BUILD_TYPE=Release -DORMEL2_WERROR=ON
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"

step "Release test binaries, each run whole in one process"
# ctest gives every test a process of its own; run whole, a test that leans on
# process-wide state another left behind (the application object, the locale,
# the logger registry, the init object) fails here.
whole_runs=0
whole_failures=()
for binary in build/release/tests/test_*; do
  [[ -f $binary && -x $binary ]] || continue
  name=${binary##*/}
  echo "--- $name"
  whole_runs=$((whole_runs + 1))
  (cd build/release/tests && "./$name" --gtest_brief=1) || whole_failures+=("$name")
done
if ((whole_runs == 0)); then
  echo "no test binaries in build/release/tests" >&2
  exit 1
fi
if ((${#whole_failures[@]})); then
  echo "failed when run whole: ${whole_failures[*]}" >&2
  exit 1
fi

step "Real hosts' checks on the Release module"
tools/host-checks.sh release

step "Debug build with AddressSanitizer and UndefinedBehaviorSanitizer"
tools/build.sh asan -DCMAKE_BUILD_TYPE=Debug -DORMEL2_SANITIZERS=address,undefined -DORMEL2_BUILD_BENCH=OFF -DORMEL2_WERROR=ON
# The 300 damaged restores allocate heavily, and unwinding fully at every
# allocation (which Qt's leak suppressions need) made that one test run for
# over ten minutes: it runs beside the others with fast unwinding and without
# the leak check, still under AddressSanitizer.
flips='^DamagedState\.ThreeHundredSingleBitFlips'
# The two ctest runs below would both rewrite the test lists of binaries
# that were just rebuilt, and one may read a list the other is writing:
# list them once first, and hold the list to the Release build's.
listed() { ctest --test-dir "$1" -N | sed -n 's/^Total Tests: //p'; }
asan_tests=$(listed build/asan)
release_tests=$(listed build/release)
[ "$asan_tests" = "$release_tests" ] || {
  echo "the ASan build lists $asan_tests tests, the Release build $release_tests"
  exit 1
}
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0:fast_unwind_on_malloc=1 \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -R "$flips" >build/asan/flips.log 2>&1 &
flips_pid=$!
ctest --test-dir build/asan --output-on-failure --no-tests=error -E "$flips" -j "$jobs"
wait "$flips_pid" || { cat build/asan/flips.log; exit 1; }
grep -E 'tests passed|tests failed' build/asan/flips.log

step "ThreadSanitizer build of the threaded tests"
tools/build.sh tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMEL2_SANITIZERS=thread -DORMEL2_BUILD_BENCH=OFF -DORMEL2_WERROR=ON
ctest --test-dir build/tsan --output-on-failure --no-tests=error -L threaded -j "$jobs"

step "Fuzz targets"
tools/fuzz.sh "${FUZZ_SECONDS:-60}"
