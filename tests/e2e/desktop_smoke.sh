#!/usr/bin/env bash
# Starts the real desktop application under Xvfb and checks screenshots of the whole screen
# (ImageMagick `import -window root`): the smoke page has rendered its green band (version and health
# replies arrived over the ipc scheme, the health reply from the real migrated database). A second
# start must show the purple band: browser storage written by the first start survived (persistent web
# data folder). The window must be the 1200 x 800 window titled Kelvatro.
#   desktop_smoke.sh <kelvatro executable> <folder for the screenshots>
set -euo pipefail
app=$1
shots=${2:-$(mktemp -d)}
mkdir -p "$shots"

for tool in Xvfb import convert; do
  command -v "$tool" >/dev/null || { echo "desktop_smoke: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the descriptor we give it.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$display_file")"
rm -f "$display_file"

# Number of pixels of exactly `colour` in the screenshot `file`.
count_colour() {
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}

failures=0
check() {  # check <what> <condition as exit status of the remaining words>
  local what=$1
  shift
  if "$@"; then echo "ok - $what"; else echo "not ok - $what"; failures=$((failures + 1)); fi
}

# Starts the application and waits (up to 30 s) until the screenshot shows `colour` over at least
# `pixels` pixels; the last screenshot is left in `shot`.
start_and_wait_for() {
  local shot=$1 colour=$2 pixels=$3
  "$app" >"$shots/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 60); do
    sleep 0.5
    import -window root "$shot" 2>/dev/null || continue
    [ "$(count_colour "$shot" "$colour")" -ge "$pixels" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
  done
  return 1
}

stop_app() {
  kill -TERM "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

green='#1F8A4C' purple='#6A3FA0'
# The bands span the page's width (1200 px): green is 160 px tall, the others 40 px.
first="$shots/desktop-first-start.png"
second="$shots/desktop-second-start.png"

check "first start renders the smoke page (green band)" start_and_wait_for "$first" "$green" $((1200 * 150))
sleep 1
import -window root "$first"
check "a fresh data folder holds no earlier start (no purple band)" test "$(count_colour "$first" "$purple")" -eq 0
if command -v xwininfo >/dev/null; then
  geometry=$(xwininfo -root -tree | grep '"Kelvatro": ("kelvatro"' | head -1 || true)
  check "the window is 1200x800 and titled Kelvatro" grep -q ' 1200x800+' <<<"$geometry"
fi
stop_app

check "second start finds the first start's browser storage (purple band)" \
  start_and_wait_for "$second" "$purple" $((1200 * 35))
stop_app

echo "screenshots: $first $second"
[ "$failures" -eq 0 ]
