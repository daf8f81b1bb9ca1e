#!/usr/bin/env bash
# tools/build.sh NAME [cmake options...]: configures and builds build/NAME with Ninja.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=$1
shift
cmake -S "$top" -B "$top/build/$name" -G Ninja "$@" >/dev/null
# BUILD_TARGET limits the build to one target (the fuzz run needs only its executables).
cmake --build "$top/build/$name" --parallel "$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
