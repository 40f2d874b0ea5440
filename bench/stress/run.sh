#!/usr/bin/env bash
# The stress run (bench/stress/stress.mjs) against a built test host, inside a private D-Bus session
# with its own keyring. Not part of the test command; it takes a few minutes with the defaults.
# Usage: bench/stress/run.sh [BUILD_DIR [PHASES]]   e.g. bench/stress/run.sh build kills,load
# Options through the environment: STRESS_KILLS, STRESS_CLIENTS, STRESS_LOAD_SECONDS, STRESS_REIMPORT_ROWS.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
phases=${2:-kills,load,reimport,queued}
# The folder scripts/run.sh builds in (the test command builds elsewhere, instrumented): configured here
# when nothing has configured it yet.
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kelvatro-test-host kelvatro-db-check >/dev/null
export KELVATRO_TEST_HOST=$PWD/$build/kelvatro-test-host KELVATRO_DB_CHECK=$PWD/$build/bench/kelvatro-db-check
exec tests/e2e/with_session.sh node bench/stress/stress.mjs "$phases"
