#!/usr/bin/env bash
# The main job: builds the instrument in Release, generates the demo content
# and renders the demo phrase on all four parts to a WAV file.
#   tools/demo.sh [cmake options]   e.g. DEMO_BUILD=product tools/demo.sh -DBUILD_TESTING=OFF
# DEMO_BUILD names the build tree (build/release by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
name=${DEMO_BUILD:-release}
"$top/tools/build.sh" "$name" -DCMAKE_BUILD_TYPE=Release "$@"
build=$top/build/$name
module=$build/Ormel2.vst3/Contents/x86_64-linux/Ormel2.so
out=$build/demo
mkdir -p "$out"
"$build/tools/contentgen/ormel2-contentgen" "$out"
"$build/tools/ormel2-render/ormel2-render" --content "$out" -o "$out/demo.wav"
echo
echo "Built the module: ${module#$top/}"
echo "Demo content: ${out#$top/}/Ormel2.big"
echo "Wrote the demo phrase: ${out#$top/}/demo.wav"
