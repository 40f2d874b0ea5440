#!/usr/bin/env bash
# The README check against READMEs changed one way each: every change must fail the check with its own
# text, and the README itself must pass. A check that passes everything fails here.
set -euo pipefail
cd "$(dirname "$0")/.."

# sed expression applied to README.md | a text the check must print
CASES=(
  's/^| `src\/market\/` | `kelvatro_market`/| `src\/market\/` | `kelvatro_markets`/|gives src/market/ the library kelvatro_markets'
  '/^| `src\/updater\/`/d|the folder table has no row src/updater/'
  's/^| `config\/` |/| `src\/extra\/` |/|row src/extra/ is no layer'
  's/^src\/model\//src\/model\/ database\//|shows database/ twice'
  's/^src\/market\/       src\/platform\//src\/market\//|the layer picture does not show src/platform/'
  's/^src\/engine\/       src\/adapters\//src\/engine\//; s/^src\/model\//src\/model\/ src\/adapters\//|shows src/model/, which src/adapters/ may include, on a line not below it'
  's/^src\/app\/ /src\/kernel\/ /|shows src/kernel/, which is no layer'
  '/^| folder | library |/d|has no folder table'
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
bash scripts/check-readme-layers.sh README.md || { echo "check-readme-layers-cases: README.md itself fails" >&2; status=1; }
for case in "${CASES[@]}"; do
  change=${case%|*}
  expected=${case##*|}
  sed "$change" README.md >"$work/README.md"
  if cmp -s "$work/README.md" README.md; then
    echo "check-readme-layers-cases: '$change' changes nothing in README.md" >&2
    status=1
    continue
  fi
  if output=$(bash scripts/check-readme-layers.sh "$work/README.md" 2>&1); then
    echo "check-readme-layers-cases: '$change' passes the check" >&2
    status=1
  elif [[ "$output" != *"$expected"* ]]; then
    echo "check-readme-layers-cases: '$change' fails without \"$expected\": $output" >&2
    status=1
  fi
done
exit $status
