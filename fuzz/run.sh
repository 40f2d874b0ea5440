#!/usr/bin/env bash
# Builds the decode + parse fuzz target with clang 19 (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs it for a bounded time, seeded with the price-file fixtures. Not part of the tests.
#   bash fuzz/run.sh            # 60 seconds
#   FUZZ_SECONDS=600 bash fuzz/run.sh
# Exits non-zero on a crash or a sanitizer report; the reproducer is left in build-fuzz/.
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

BUILD=build-fuzz
mkdir -p "$BUILD/corpus"
# Seeds: each fixture behind the code prefix the target expects (length 4, "7203").
for fixture in tests/adapters/fixtures/*.csv; do
  { printf '\x04''7203'; cat "$fixture"; } > "$BUILD/corpus/seed-$(basename "$fixture")"
done

sources=(fuzz/decode_parse_fuzz.cpp src/adapters/*.cpp src/core/*.cpp src/model/*.cpp)
clang++-19 -std=c++23 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I src -I . "${sources[@]}" -o "$BUILD/decode_parse_fuzz"

cd "$BUILD"
exec ./decode_parse_fuzz -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 -print_final_stats=1 corpus
