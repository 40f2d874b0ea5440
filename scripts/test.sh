#!/usr/bin/env bash
# Builds Kelvatro once, instrumented with AddressSanitizer and UndefinedBehaviorSanitizer (the checking
# build, in BUILD_DIR, default build-test/), and runs every test against that one build: CTest runs the
# GoogleTest suites, the interface tests, the browser tests against the instrumented test host, the
# window checks of the instrumented desktop application and the lint checks. Any sanitizer report fails
# its test. The benchmarks are not built here (scripts/bench.sh builds its own Release tree). At the end,
# passed or failed, it prints how long each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_names=()
phase_seconds=()
phase=""
phase_began=$SECONDS
begin_phase() {
  end_phase
  phase=$1
  phase_began=$SECONDS
}
end_phase() {
  [ -n "$phase" ] || return 0
  phase_names+=("$phase")
  phase_seconds+=($((SECONDS - phase_began)))
  phase=""
}
print_phases() {
  local status=$? i total=0
  end_phase
  echo "test.sh: time of each phase ($(nproc) processors)"
  for i in "${!phase_names[@]}"; do
    printf '  %-6s %3dm %02ds\n' "${phase_names[i]}" $((phase_seconds[i] / 60)) $((phase_seconds[i] % 60))
    total=$((total + phase_seconds[i]))
  done
  printf '  %-6s %3dm %02ds%s\n' total $((total / 60)) $((total % 60)) "$( ((status == 0)) || echo " (failed, status $status)")"
}
trap print_phases EXIT

begin_phase setup
bash scripts/setup.sh

begin_phase build
BUILD_DIR=${BUILD_DIR:-build-test}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVATRO_SANITIZE=ON \
      -DKELVATRO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

# The sanitizer settings come from the build folder (tests/CMakeLists.txt), so plain ctest there runs
# the same way.
begin_phase tests
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
