#!/usr/bin/env bash
# Checks the layout of the native sources against .clang-format: every C++ source and header of our own
# (src/, database/, config/, tests/, bench/, fuzz/, tools/) must be left unchanged by clang-format. Lists
# each file that would change and fails. `check-format.sh --fix` formats them in place instead.
# Generated sources are left out: the Shift_JIS table (tools/gen_shift_jis_table.cpp writes its layout).
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$CLANG_FORMAT" >/dev/null || { echo "check-format: $CLANG_FORMAT is missing (scripts/setup.sh installs it)" >&2; exit 1; }

GENERATED=(src/adapters/shift_jis_table.cpp)
files=()
while IFS= read -r file; do
  for generated in "${GENERATED[@]}"; do [ "$file" = "$generated" ] && continue 2; done
  files+=("$file")
done < <(find src database config tests bench fuzz tools -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 "$CLANG_FORMAT" -i
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  "$CLANG_FORMAT" --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]})); then
  printf 'check-format: not formatted: %s\n' "${unformatted[@]}" >&2
  echo "check-format: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format; scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
