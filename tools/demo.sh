#!/usr/bin/env bash
# The main job: builds the instrument in Release, generates the demo content
# and renders to WAV files the demo phrase on all four parts, a tour of the
# demo patches and a tour of the effect types.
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
render=$build/tools/ormel2-render/ormel2-render
"$render" --content "$out" -o "$out/demo.wav"
"$render" --content "$out" --tour voices -o "$out/voices.wav"
"$render" --content "$out" --tour effects -o "$out/effects.wav"
echo
echo "Built the module: ${module#$top/}"
echo "Demo content: ${out#$top/}/Ormel2.big"
echo "Wrote the demo phrase: ${out#$top/}/demo.wav"
echo "Wrote each patch of bank 0 in turn: ${out#$top/}/voices.wav"
echo "Wrote each effect type in turn (after the dry phrase): ${out#$top/}/effects.wav"
