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
# Exits non-zero on a crash or a sanitizer report; the reproducer is left in build-fuzz/ (keep it under
# fuzz/corpus/<target>/ once the fault is fixed).
set -euo pipefail
cd "$(dirname "$0")/.."

# clang 14 (Debian 12's default) cannot compile the standard library's <expected>; 19 can.
if ! command -v clang++-19 >/dev/null 2>&1 || [ ! -d /usr/lib/llvm-19/lib/clang/19/lib/linux ]; then
  echo "fuzz: installing clang-19 and libclang-rt-19-dev"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang-19 libclang-rt-19-dev >/dev/null
fi

targets=("$@")
((${#targets[@]})) || targets=(decode_parse json_reader command_payload engine_runs)

BUILD=build-fuzz
FLAGS=(-std=c++23 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Werror -fno-sanitize-recover=all
       -I src -I . -I node_modules/@commapp/sqlcipher-amalgamation/src)

# The code under test, compiled once (four at a time) into one archive that every target links.
rm -rf "$BUILD/obj" "$BUILD/compile-failed"
mkdir -p "$BUILD/obj"
for source in src/core/*.cpp src/model/*.cpp src/adapters/*.cpp src/engine/*.cpp src/engine/fast/*.cpp \
    src/commands/argument_readers.cpp; do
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
  clang++-19 "${FLAGS[@]}" -fsanitize=fuzzer,address,undefined "fuzz/${target}_fuzz.cpp" "$BUILD/libfuzzed.a" \
    -o "$BUILD/${target}_fuzz"
  # New inputs go to the working corpus in build-fuzz; the kept ones seed it and are never written.
  mkdir -p "$BUILD/corpus-$target"
  seeds=("fuzz/corpus/$target")
  if [ "$target" = decode_parse ]; then
    # Each price-file fixture behind the code prefix the target expects (length 4, "7203").
    for fixture in tests/adapters/fixtures/*.csv; do
      { printf '\x04''7203'; cat "$fixture"; } > "$BUILD/corpus-$target/seed-$(basename "$fixture")"
    done
  fi
  echo "fuzz: $target for ${FUZZ_SECONDS:-60} s"
  "$BUILD/${target}_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$BUILD/$target-" "$BUILD/corpus-$target" "${seeds[@]}" 2>"$BUILD/$target.log" ||
    { status=1; echo "fuzz: $target failed, see $BUILD/$target.log"; }
  grep -E '^stat::number_of_executed_units|^Done ' "$BUILD/$target.log" || true
done
exit $status
