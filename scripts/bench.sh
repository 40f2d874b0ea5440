#!/usr/bin/env bash
# Builds the Google Benchmark cases in an optimised build and runs them (not part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVATRO_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target kelvatro_bench
exec build-bench/bench/kelvatro_bench "$@"
