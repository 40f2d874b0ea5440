#!/usr/bin/env bash
# Builds the benchmarks in an optimised build and runs them (not part of the tests): the Google
# Benchmark cases of bench/ (extra arguments go to them, e.g. --benchmark_filter=Decimal), then the
# interface's benchmarks of bench/ui/ in Chromium against the test host. `bench.sh native ...` runs
# only the first, `bench.sh ui` only the second.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVATRO_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target kelvatro_bench kelvatro-test-host

which=all
case "${1:-}" in
  native | ui) which=$1; shift ;;
esac

if [ "$which" != ui ]; then
  build-bench/bench/kelvatro_bench "$@"
fi
if [ "$which" != native ]; then
  export KELVATRO_TEST_HOST=$PWD/build-bench/kelvatro-test-host KELVATRO_UI_DIST=$PWD/build-bench/ui-dist
  for bench in bench/ui/*.bench.mjs; do
    tests/e2e/with_session.sh node "$bench" 2> >(grep -v -E 'dbus|portal|Gtk-WARNING|pw\.conf|max threads|^$' >&2)
  done
fi
