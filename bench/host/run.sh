#!/usr/bin/env bash
# The host figures (bench/host/host_figures.mjs) against a built test host, inside a private D-Bus
# session with its own keyring. Not part of the test command; it takes a few minutes.
# Usage: bench/host/run.sh [BUILD_DIR]   Options through the environment: FIGURES_IMPORT_RUNS (15),
# FIGURES_LARGE_IMPORT_RUNS (3), FIGURES_LONG_USE_ROUNDS (6), FIGURES_ONLY=payload (the idle size and
# the 10 MiB payloads alone), FIGURES_ONLY=import (the idle size and the imports alone), FIGURES_ONLY=run
# (the US history's import and its runs alone), FIGURES_RUN_RUNS (30),
# FIGURES_PAYLOAD_RUNS (5).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
# The folder scripts/run.sh builds in (the test command builds elsewhere, instrumented): configured here
# when nothing has configured it yet.
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kelvatro-test-host >/dev/null
export KELVATRO_TEST_HOST=$PWD/$build/kelvatro-test-host
exec tests/e2e/with_session.sh node bench/host/host_figures.mjs
