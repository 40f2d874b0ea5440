#!/usr/bin/env bash
# Builds Kelvatro and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
if [ -x "$BUILD_DIR/kelvatro" ]; then
  exec "$BUILD_DIR/kelvatro" "$@"
fi
echo "run: the core libraries are built; the desktop application is not part of this build yet." >&2
exit 1
