#!/usr/bin/env bash
# Builds Kelvatro and runs every test (CTest runs the GoogleTest suites, the interface tests and the
# browser and window checks), then the native suites once more under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"

# The native suites again under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of
# their own. Only the GoogleTest executables are built there (no desktop window, no test host, no
# benchmarks; the interface is the normal build's, embedded as it is): the browser, window, interface
# and lint tests are left to the normal build. Any report fails its test.
SANITIZE_DIR=${SANITIZE_DIR:-build-sanitize}
cmake -S . -B "$SANITIZE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVATRO_SANITIZE=ON \
      -DKELVATRO_BUILD_BENCHMARKS=OFF -DKELVATRO_BUILD_DESKTOP=OFF \
      -DKELVATRO_PREBUILT_UI="$(realpath "$BUILD_DIR")/ui-dist" >/dev/null
cmake --build "$SANITIZE_DIR" -j "$(nproc)" --target kelvatro_native_tests
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$SANITIZE_DIR" --output-on-failure -j "$(nproc)" -LE '^(e2e|ui|host|lint)$'
