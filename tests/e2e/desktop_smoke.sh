#!/usr/bin/env bash
# Starts the real desktop application under Xvfb and checks screenshots of the whole screen
# (ImageMagick `import -window root`). The test host first prepares the same data folder (onboarding
# done), so the window opens on the frame: the sidebar in the light theme's #1e2530 and the content
# area in #f5f7fa, drawn by WebKitGTK from the embedded style sheet over the real encrypted database.
# A click on the theme button (xdotool) must give the dark #0d1117 / #0f1419, and a second start must
# still be dark (browser storage persists). The window must be the 1200 x 800 window titled Kelvatro.
#   desktop_smoke.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
app=$1
test_host=$2
shots=${3:-$(mktemp -d)}
mkdir -p "$shots"

for tool in Xvfb import convert xdotool curl; do
  command -v "$tool" >/dev/null || { echo "desktop_smoke: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

xvfb_pid=""
app_pid=""
host_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

failures=0
check() {  # check <what> <condition as exit status of the remaining words>
  local what=$1
  shift
  if "$@"; then echo "ok - $what"; else echo "not ok - $what"; failures=$((failures + 1)); fi
}

# The test host shares the data folder and the keyring of this session: mark onboarding done there.
host_out=$(mktemp)
"$test_host" --port 0 >"$host_out" 2>"$shots/test-host.log" &
host_pid=$!
for _ in $(seq 100); do [ -s "$host_out" ] && break; sleep 0.05; done
line=$(head -1 "$host_out")
rm -f "$host_out"
[[ $line =~ (http://127\.0\.0\.1:([0-9]+))/#token=([0-9a-f]{32}) ]] || { echo "desktop_smoke: test host said: $line" >&2; exit 1; }
origin=${BASH_REMATCH[1]} port=${BASH_REMATCH[2]} token=${BASH_REMATCH[3]}
curl -fsS -X POST -H "Host: 127.0.0.1:$port" -H 'Content-Type: application/json' -H "X-Kelvatro-Token: $token" \
  --data '{}' "$origin/__ipc/invoke/complete_onboarding" >/dev/null
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
host_pid=""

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

# Starts the application and waits (up to 30 s) until the screenshot shows `sidebar` over at least
# 220 x 600 pixels and `content` over at least 600 x 600; the last screenshot is left in `shot`.
start_and_wait_for() {
  local shot=$1 sidebar=$2 content=$3
  "$app" >>"$shots/app.log" 2>&1 &
  app_pid=$!
  wait_for_colours "$shot" "$sidebar" "$content"
}

wait_for_colours() {
  local shot=$1 sidebar=$2 content=$3
  for _ in $(seq 60); do
    sleep 0.5
    import -window root "$shot" 2>/dev/null || continue
    if [ "$(count_colour "$shot" "$sidebar")" -ge $((220 * 600)) ] && [ "$(count_colour "$shot" "$content")" -ge $((600 * 600)) ]; then
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || return 1
  done
  return 1
}

stop_app() {
  kill -TERM "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# Clicks the theme button: fixed 12 px from the top right of the page, 36 x 36.
click_theme_button() {
  local window
  window=$(xdotool search --onlyvisible --name '^Kelvatro$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH - 30)) $((Y + 30)) click 1
}

light="$shots/desktop-light.png"
dark="$shots/desktop-dark.png"
restarted="$shots/desktop-restarted-dark.png"

check "first start shows the frame in the light theme (sidebar #1e2530, content #f5f7fa)" \
  start_and_wait_for "$light" '#1E2530' '#F5F7FA'
if command -v xwininfo >/dev/null; then
  geometry=$(xwininfo -root -tree | grep '"Kelvatro": ("kelvatro"' | head -1 || true)
  check "the window is 1200x800 and titled Kelvatro" grep -q ' 1200x800+' <<<"$geometry"
fi
click_theme_button
check "the theme button switches to the dark theme (sidebar #0d1117, content #0f1419)" \
  wait_for_colours "$dark" '#0D1117' '#0F1419'
stop_app

check "a second start keeps the dark theme" start_and_wait_for "$restarted" '#0D1117' '#0F1419'
if command -v xwininfo >/dev/null; then
  geometry=$(xwininfo -root -tree | grep '"Kelvatro": ("kelvatro"' | head -1 || true)
  check "the window is still 1200x800 and titled Kelvatro" grep -q ' 1200x800+' <<<"$geometry"
fi
stop_app

echo "screenshots: $light $dark $restarted"
[ "$failures" -eq 0 ]
