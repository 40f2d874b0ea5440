#!/usr/bin/env bash
# Builds Kelvatro's desktop application and starts it (arguments go to the application). The build folder
# (BUILD_DIR, default build/) is configured on the first run; later runs rebuild only what changed, and
# CMake itself re-runs when a CMakeLists.txt changes. The executable is always $BUILD_DIR/kelvatro.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kelvatro
exec "$BUILD_DIR/kelvatro" "$@"
