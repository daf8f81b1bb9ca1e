#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS]: builds the libFuzzer targets with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, seeds each from the
# project's own writers and its kept corpus (fuzz/corpus/NAME, read only)
# and runs them side by side for SECONDS each (60 by default). A finding
# stays as build/fuzz/crash-NAME-*: add it to fuzz/corpus/NAME as
# regression-WHAT once it is mended, and the replay tests keep it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$top/build/fuzz
CC=clang CXX=clang++ BUILD_TARGET=ormel2_fuzzers "$top/tools/build.sh" fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORMEL2_FUZZ=ON -DORMEL2_SANITIZERS=address,undefined -DORMEL2_BUILD_BENCH=OFF

fuzzers=()
for f in "$build"/fuzz/fuzz_*; do
  [[ -f $f && -x $f ]] && fuzzers+=("$(basename "$f")")
done
if ((${#fuzzers[@]} == 0)); then
  echo "no fuzz targets yet"
  exit 0
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
pids=()
for f in "${fuzzers[@]}"; do
  name=${f#fuzz_}
  corpus=$build/corpus/$name
  rm -rf "$corpus" && mkdir -p "$corpus"
  "$build/fuzz/fuzzseeds_$name" "$corpus" >/dev/null
  kept=()
  [[ -d $top/fuzz/corpus/$name ]] && kept=("$top/fuzz/corpus/$name")
  # New inputs go to the first folder only: the kept corpus is not changed.
  ( cd "$build" && "$build/fuzz/$f" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/crash-$name-" "$corpus" "${kept[@]}" >"$build/$name.log" 2>&1 ) &
  pids+=("$!:$name")
done
status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$')
    echo "fuzz $name: no finding ($runs runs, $((${runs:-0} / seconds)) per second)"
  else
    echo "fuzz $name: FAILED"; tail -n 60 "$build/$name.log"; status=1
  fi
done
exit $status
