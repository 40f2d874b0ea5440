#!/usr/bin/env bash
# Builds the benchmarks in an optimised build and runs them (not part of the tests): the Google
# Benchmark cases of bench/ (extra arguments go to them, e.g. --benchmark_filter=Decimal), then the
# interface's benchmarks of bench/ui/ in Chromium against the test host, then the host's import,
# payload and memory figures (bench/host/), and ends with a short table of the speed and memory goals.
# `bench.sh native ...` runs only the first, `bench.sh ui` only the second, `bench.sh figures` only
# the goals table (the engine cases, the host figures, the instruments screen and the frame's page
# benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVATRO_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target kelvatro_bench kelvatro-test-host

which=all
case "${1:-}" in
  native | ui | figures) which=$1; shift ;;
esac
# The page benchmarks write their figures here too, for the goals table.
figures=$(mktemp -d)
trap 'rm -rf "$figures"' EXIT
export KELVATRO_UI_FIGURES=$figures/page.jsonl
quiet_session() {
  tests/e2e/with_session.sh "$@" 2> >(grep -v -E 'dbus|portal|Gtk-WARNING|pw\.conf|max threads|^$' >&2)
}

if [ "$which" = all ] || [ "$which" = native ]; then
  # Run from the build folder: the fixtures are found through paths relative to it.
  (cd build-bench && bench/kelvatro_bench "$@")
fi
export KELVATRO_TEST_HOST=$PWD/build-bench/kelvatro-test-host KELVATRO_UI_DIST=$PWD/build-bench/ui-dist
if [ "$which" = all ] || [ "$which" = ui ]; then
  for bench in bench/ui/*.bench.mjs; do
    quiet_session node "$bench"
  done
fi
if [ "$which" = all ] || [ "$which" = figures ]; then
  (cd build-bench && bench/kelvatro_bench \
    --benchmark_filter='^BM_EngineRun|^BM_PlainDoubleLoop|^BM_(CombineMajorityOfThree|MovingAverageCross|RsiReversal|MacdSignals)/5000$|^BM_RunBacktest(Command|Engine)UsHistory5000$' --benchmark_format=json \
    >"$figures/engine.json") || true
  bench/host/run.sh build-bench 2> >(grep -v -E 'dbus|portal|Gtk-WARNING|pw\.conf|max threads|^$' >&2) | tee "$figures/host.txt"
  tail -n 1 "$figures/host.txt" >"$figures/host.json"
  # The page's goals: the instruments screen and the sidebar click (already measured in a whole run).
  if [ "$which" = figures ]; then
    for bench in data frame; do
      quiet_session node "bench/ui/$bench.bench.mjs"
    done
  fi
  node bench/host/figures_table.mjs "$figures/engine.json" "$figures/host.json" "$figures/page.jsonl"
fi
