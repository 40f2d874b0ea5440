#!/usr/bin/env bash
# The README's run command on an already-built tree: `bash scripts/run.sh` (with BUILD_DIR naming this
# build folder) must bring up the window titled Kelvatro under Xvfb, and the window must paint (its
# screenshot is not one flat colour) without the application refusing its start. The run command is then
# ended. Fails the day the run command no longer starts the application it built.
#   desktop_run_command.sh <source folder> <build folder> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
source_dir=$1
build_dir=$2
desktop_init "" "" "${3:-$(mktemp -d)}"
display_start

# In a process group of its own, so that ending it also ends a build it may still be running; run.sh
# replaces itself with the application, which keeps the same process id.
setsid env BUILD_DIR="$build_dir" bash "$source_dir/scripts/run.sh" >"$shots/run.log" 2>&1 &
app_pid=$!

window_shows() {
  for _ in $(seq 240); do
    WINDOW=$(xdotool search --onlyvisible --name '^Kelvatro$' 2>/dev/null | head -1) || true
    [ -n "$WINDOW" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

# The window's own pixels: a web view that drew the page holds text and shapes in many colours.
window_paints() {
  local shot=$shots/run-command-window.png
  for _ in $(seq 60); do
    if import -window "$WINDOW" "$shot" 2>/dev/null &&
       [ "$(identify -format '%k' "$shot")" -ge 16 ]; then
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

# A refused start also shows a window titled Kelvatro (its dialog), and it writes its reason to standard
# error first; a window that paints is the page only when no such reason was written.
start_not_refused() {
  ! grep -q "error while running application" "$shots/run.log"
}

check "bash scripts/run.sh opens the window titled Kelvatro" window_shows
if [ "$failures" -eq 0 ]; then
  check "the window paints the page (its screenshot is not one flat colour)" window_paints
  check "the application started (it wrote no reason for a refused start)" start_not_refused
fi
if [ "$failures" -ne 0 ]; then
  echo "--- scripts/run.sh said:"
  tail -n 20 "$shots/run.log"
fi
kill -TERM -- "-$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""

echo "screenshot: $shots/run-command-window.png"
desktop_finish
