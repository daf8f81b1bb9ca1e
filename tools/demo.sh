#!/usr/bin/env bash
# The main job: builds the instrument in Release and shows what was built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
"$top/tools/build.sh" release -DCMAKE_BUILD_TYPE=Release
build=$top/build/release
module=$build/Ormel2.vst3/Contents/x86_64-linux/Ormel2.so
echo
echo "Built the module: ${module#$top/}"
echo "Exported symbols:"
nm -D --defined-only "$module" | awk '{print "  " $3}'
echo "Test executables:"
find "$build/tests" -maxdepth 1 -type f -name 'test_*' -printf '  %f\n' | sort
