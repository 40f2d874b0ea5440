#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time. Not part of the tests; the inputs kept under fuzz/corpus/<target>/ are
# (tests/fuzz/ replays them on every test run). The targets:
#   decode_parse      a price file's bytes through decoding, the CSV reader and the broker parsers
#   json_reader       bytes through the strict JSON parser and every typed reader
#   command_payload   a call's argument text through the payload splitter and the argument readers
#   engine_runs       a price series and a composition run with the engine's fast paths on and off
# Usage:
#   bash fuzz/run.sh                    # every target, 60 seconds each
#   FUZZ_SECONDS=600 bash fuzz/run.sh json_reader
#   bash fuzz/run.sh --replay           # build, then run each kept input once (the test fuzz_build)
# FUZZ_BUILD names the build folder (build-fuzz), FUZZ_JOBS the compiles at a time (4); FUZZ_NO_INSTALL=1
# exits 77 instead of installing a missing clang. Exits non-zero on a compile or link failure, a crash or a
# sanitizer report; the reproducer is left in the build folder (keep it under fuzz/corpus/<target>/ once
# the fault is fixed). Nothing is written outside the build folder, which git ignores.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

replay=0
if [ "${1:-}" = --replay ]; then
  replay=1
  shift
fi
targets=("$@")
# libFuzzer reads a total time of 0 as no limit.
[[ "${FUZZ_SECONDS:-60}" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: FUZZ_SECONDS must be a whole number of seconds above 0" >&2; exit 2; }
((${#targets[@]})) || targets=(decode_parse json_reader command_payload engine_runs)

# clang 14 (Debian 12's default) cannot compile the standard library's <expected>; 19 can.
if ! command -v clang++-19 >/dev/null 2>&1 || [ ! -d /usr/lib/llvm-19/lib/clang/19/lib/linux ]; then
  if [ "${FUZZ_NO_INSTALL:-0}" = 1 ]; then
    echo "fuzz: clang-19 and libclang-rt-19-dev are not installed (bash fuzz/run.sh installs them)"
    exit 77
  fi
  echo "fuzz: installing clang-19 and libclang-rt-19-dev"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang-19 libclang-rt-19-dev >/dev/null
fi

BUILD=$(realpath -m "${FUZZ_BUILD:-build-fuzz}")
# libstdc++ 12's std::stable_sort calls its own deprecated std::get_temporary_buffer, and clang blames the
# caller's line; the g++ build keeps -Werror on our own use of anything deprecated.
FLAGS=(-std=c++23 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Werror -Wno-deprecated-declarations
       -fno-sanitize-recover=all -I "$ROOT/src" -I "$ROOT" -I "$ROOT/node_modules/@commapp/sqlcipher-amalgamation/src")

# The code under test, compiled once (FUZZ_JOBS at a time) into one archive that every target links: the
# libraries below the commands whole, and of the commands the argument readers and what they call.
rm -rf "$BUILD/obj" "$BUILD/compile-failed"
mkdir -p "$BUILD/obj"
for source in src/core/*.cpp src/model/*.cpp src/adapters/*.cpp src/engine/*.cpp src/engine/fast/*.cpp \
    src/commands/argument_readers.cpp src/commands/byte_list_reader.cpp; do
  clang++-19 "${FLAGS[@]}" -fsanitize=fuzzer-no-link,address,undefined -c "$source" \
    -o "$BUILD/obj/$(echo "$source" | tr / _).o" || touch "$BUILD/compile-failed" &
  while (($(jobs -rp | wc -l) >= ${FUZZ_JOBS:-4})); do wait -n || true; done
done
wait
[ ! -e "$BUILD/compile-failed" ] || { echo "fuzz: the code under test did not compile" >&2; exit 1; }
rm -f "$BUILD/libfuzzed.a"
ar rcs "$BUILD/libfuzzed.a" "$BUILD"/obj/*.o

status=0
for target in "${targets[@]}"; do
  rm -f "$BUILD/${target}_fuzz"
  clang++-19 "${FLAGS[@]}" -fsanitize=fuzzer,address,undefined "fuzz/${target}_fuzz.cpp" "$BUILD/libfuzzed.a" \
    -o "$BUILD/${target}_fuzz" || { status=1; echo "fuzz: $target did not link" >&2; continue; }
  # New inputs go to the working corpus in the build folder; the kept ones seed it and are never written.
  mkdir -p "$BUILD/corpus-$target"
  seeds=("$ROOT/fuzz/corpus/$target")
  if [ "$target" = decode_parse ]; then
    # Each price-file fixture behind the code prefix the target expects (length 4, "7203").
    for fixture in tests/adapters/fixtures/*.csv; do
      { printf '\x04''7203'; cat "$fixture"; } > "$BUILD/corpus-$target/seed-$(basename "$fixture")"
    done
  fi
  if ((replay)); then
    # Each kept input and seed once, as files: libFuzzer runs them and writes nothing.
    inputs=("$ROOT/fuzz/corpus/$target"/*)
    [ "$target" != decode_parse ] || inputs+=("$BUILD/corpus-$target"/seed-*)
    echo "fuzz: $target replays ${#inputs[@]} inputs"
    (cd "$BUILD" && "./${target}_fuzz" -runs=1 "${inputs[@]}") >"$BUILD/$target.log" 2>&1 ||
      { status=1; echo "fuzz: $target failed, see $BUILD/$target.log"; tail -n 30 "$BUILD/$target.log"; }
    continue
  fi
  echo "fuzz: $target for ${FUZZ_SECONDS:-60} s"
  # Run inside the build folder, so that whatever libFuzzer writes beside itself stays out of the tree.
  (cd "$BUILD" && "./${target}_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "$BUILD/corpus-$target" "${seeds[@]}") \
    2>"$BUILD/$target.log" || { status=1; echo "fuzz: $target failed, see $BUILD/$target.log"; }
  grep -E '^stat::number_of_executed_units|^Done ' "$BUILD/$target.log" || true
done
exit $status
