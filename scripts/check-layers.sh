#!/usr/bin/env bash
# Checks the layers of the native tree: every #include "folder/..." of a source under a library folder
# names that folder or one its row in cmake/layers.cmake names (the one list of the layers, bottom
# first). A command body includes no host: the commands stand below the dispatcher, the shell and the
# application, and reach the host only through the contract in core/invoke.h. Lists each include that
# reaches up and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# The rows of cmake/layers.cmake, bottom first: "<folder> <library> <folders it may include...>".
mapfile -t LAYERS < <(cmake -P cmake/layers.cmake)
((${#LAYERS[@]})) || { echo "check-layers: cmake/layers.cmake gave no layers" >&2; exit 1; }

status=0
listed=()
for layer in "${LAYERS[@]}"; do
  read -r folder _library includes <<<"$layer"
  own=${folder##*/}
  allowed=" $own $includes "
  listed+=("$folder")
  [ -d "$folder" ] || { echo "check-layers: $folder is listed but missing" >&2; status=1; continue; }
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^#include "([a-z_]+)\/.*/\1/' <<<"$text")
    # tests/ and the generated config headers are not layers of the tree
    [ "$target" = tests ] && continue
    if [[ "$allowed" != *" $target "* ]]; then
      echo "check-layers: $file:$line includes $target/ from $own/: ${text}" >&2
      status=1
    fi
  done < <(grep -rnE '^#include "[a-z_]+/' "$folder" --include='*.h' --include='*.cpp' | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/')
done

# Every library folder of the tree has its layer.
for dir in src/*/ database/ config/; do
  dir=${dir%/}
  [[ " ${listed[*]} " == *" $dir "* ]] || { echo "check-layers: $dir has no layer in cmake/layers.cmake" >&2; status=1; }
done
exit $status
