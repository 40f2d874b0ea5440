#!/usr/bin/env bash
# Checks the layers of the native tree: every #include "folder/..." of a source under a library folder
# names that folder or one below it, as listed here (bottom first). A command body includes no host: the
# commands stand below the dispatcher, the shell and the application, and reach the host only through
# the contract in core/invoke.h. Lists each include that reaches up and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders its sources may include (itself always).
LAYERS=(
  "src/core:"
  "src/model:core"
  "src/engine:core model"
  "src/adapters:core model"
  "src/market:core model engine adapters"
  "src/platform:core"
  "src/updater:core"
  "src/error_report:core"
  "src/work_queue:core"
  "config:"
  "database:core model platform"
  "src/commands:core model engine adapters market platform database error_report work_queue"
  "src/dispatch:core model engine adapters market platform database error_report work_queue commands"
  "src/shell:core config platform updater"
  "src/app:core model engine adapters market platform database error_report work_queue commands dispatch config updater shell"
)

status=0
listed=()
for layer in "${LAYERS[@]}"; do
  folder=${layer%%:*}
  own=${folder#src/}
  allowed=" $own ${layer#*:} "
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
  [[ " ${listed[*]} " == *" $dir "* ]] || { echo "check-layers: $dir has no layer in scripts/check-layers.sh" >&2; status=1; }
done
exit $status
