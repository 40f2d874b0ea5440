#!/usr/bin/env bash
# Checks the README's layout against the one list of the layers (cmake/layers.cmake):
# - the folder table (the table whose header begins "| folder | library |") has one row for each layer
#   folder, `<folder>/` in its first cell and the folder's library as the first `name` of its second, and
#   no row of a native folder the list lacks (a row whose second cell names no library, as the page's, is
#   not a layer);
# - the layer picture (the fenced block that holds `src/core/`) shows each layer folder once, as
#   `<folder>/` at the start of the line or after a space, and every folder a layer may include on a
#   line below its own.
# Lists each difference and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
readme=${1:-README.md}

mapfile -t LAYERS < <(cmake -P cmake/layers.cmake)
((${#LAYERS[@]})) || { echo "check-readme-layers: cmake/layers.cmake gave no layers" >&2; exit 1; }

# "<folder> <library>" of each table row that names a library.
table_rows=$(awk '
  /^\| *folder *\| *library *\|/ { inside = 1; next }
  inside && !/^\|/ { inside = 0 }
  inside && /^\| *-/ { next }
  inside {
    split($0, cells, "|")
    folder = cells[2]; library = cells[3]
    if (!match(folder, /`[^`]+`/)) next
    folder = substr(folder, RSTART + 1, RLENGTH - 2); sub(/\/$/, "", folder)
    if (!match(library, /`[^`]+`/)) next
    print folder, substr(library, RSTART + 1, RLENGTH - 2)
  }' "$readme")
# "<line> <folder>" of each folder shown in the layer picture, its lines numbered from the top.
picture_rows=$(awk '
  /^```/ { if (fenced) { if (index(block, "src/core/")) { printf "%s", block; exit } block = ""; fenced = 0 } else fenced = 1; next }
  fenced { block = block $0 "\n" }' "$readme" |
  awk '{
    line = " " $0
    while (match(line, /[ ](src\/[a-z_]+|database|config)\//)) {
      print NR, substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, RSTART + RLENGTH)
    }
  }')

status=0
fail() { echo "check-readme-layers: $*" >&2; status=1; }
[ -n "$table_rows" ] || fail "$readme has no folder table (a header beginning \"| folder | library |\")"
[ -n "$picture_rows" ] || fail "$readme has no layer picture (a fenced block holding src/core/)"

declare -A library_of=() line_of=() listed=()
for layer in "${LAYERS[@]}"; do
  read -r folder library _ <<<"$layer"
  listed[$folder]=1
  library_of[$folder]=$library
done
while read -r folder library; do
  [ -n "$folder" ] || continue
  if [ -z "${listed[$folder]:-}" ]; then
    fail "the folder table's row $folder/ is no layer of cmake/layers.cmake"
  elif [ "$library" != "${library_of[$folder]}" ]; then
    fail "the folder table gives $folder/ the library $library, cmake/layers.cmake ${library_of[$folder]}"
  fi
  library_of[$folder]=seen
done <<<"$table_rows"
while read -r line folder; do
  [ -n "$folder" ] || continue
  if [ -z "${listed[$folder]:-}" ]; then
    fail "the layer picture shows $folder/, which is no layer of cmake/layers.cmake"
  elif [ -n "${line_of[$folder]:-}" ]; then
    fail "the layer picture shows $folder/ twice"
  fi
  line_of[$folder]=$line
done <<<"$picture_rows"

declare -A folder_named=()
for layer in "${LAYERS[@]}"; do
  read -r folder _ _ <<<"$layer"
  folder_named[${folder##*/}]=$folder
done
for layer in "${LAYERS[@]}"; do
  read -r folder _library includes <<<"$layer"
  [ "${library_of[$folder]}" = seen ] || fail "the folder table has no row $folder/"
  [ -n "${line_of[$folder]:-}" ] || { fail "the layer picture does not show $folder/"; continue; }
  for below in $includes; do
    below_folder=${folder_named[$below]}
    below_line=${line_of[$below_folder]:-}
    [ -z "$below_line" ] || ((below_line > line_of[$folder])) ||
      fail "the layer picture shows $below_folder/, which $folder/ may include, on a line not below it"
  done
done
exit $status
