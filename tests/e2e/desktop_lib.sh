#!/usr/bin/env bash
# Shared steps of the desktop window checks (sourced, not run): a virtual display, the test host
# preparing the data folder of this session, starting and stopping the real application, screenshots
# and pixel counts, clicks and keys through xdotool, and the ok / not ok lines. Every check script runs
# inside tests/e2e/with_session.sh, so the test host and the application share one data folder and
# one keyring.
#   desktop_init <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>

desktop_init() {
  app=$1
  test_host=$2
  shots=$3
  mkdir -p "$shots"
  for tool in Xvfb import convert xdotool curl; do
    command -v "$tool" >/dev/null || { echo "desktop check: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  xvfb_pid=""
  app_pid=""
  host_pid=""
  failures=0
  trap desktop_cleanup EXIT
}

# Stops what is still running; a process that ended with a failure status must not stop the others
# from being stopped.
desktop_cleanup() {
  local pid
  for pid in "$app_pid" "$host_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return 0
}

check() {  # check <what> <condition as exit status of the remaining words>
  local what=$1
  shift
  if "$@"; then echo "ok - $what"; else echo "not ok - $what"; failures=$((failures + 1)); fi
}

desktop_finish() {
  [ "$failures" -eq 0 ]
}

# Starts the test host on this session's data folder; sets host_origin, host_port, host_token.
host_start() {
  local out line
  out=$(mktemp)
  "$test_host" --port 0 >"$out" 2>>"$shots/test-host.log" &
  host_pid=$!
  for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.05; done
  line=$(head -1 "$out")
  rm -f "$out"
  [[ $line =~ (http://127\.0\.0\.1:([0-9]+))/#token=([0-9a-f]{32}) ]] || { echo "desktop check: test host said: $line" >&2; exit 1; }
  host_origin=${BASH_REMATCH[1]} host_port=${BASH_REMATCH[2]} host_token=${BASH_REMATCH[3]}
}

# host_invoke <command> <JSON argument object>: prints the reply; fails on an error reply.
host_invoke() {
  curl -fsS -X POST -H "Host: 127.0.0.1:$host_port" -H 'Content-Type: application/json' \
    -H "X-Kelvatro-Token: $host_token" --data "$2" "$host_origin/__ipc/invoke/$1"
}

host_stop() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

# Xvfb picks a free display and writes its number to the descriptor we give it.
display_start() {
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -1 "$display_file")"
  rm -f "$display_file"
}

# Number of pixels of exactly `colour` in the screenshot `file`.
count_colour() {
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}

# Number of pixel rows of the screenshot `file` holding at least `pixels` pixels of exactly `colour`
# (a horizontal line of that colour, such as a frame's edge).
rows_with_colour() {
  local width
  width=$(identify -format '%w' "$1")
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -scale "1x!" -depth 16 txt:- |
    awk -v need="$3" -v width="$width" 'NR > 1 { split($2, v, /[(),]/); if (v[2] / 65535 * width >= need) n++ } END { print n + 0 }'
}

screenshot() {
  import -window root "$1" 2>/dev/null
}

app_start() {
  "$app" >>"$shots/app.log" 2>&1 &
  app_pid=$!
}

app_stop() {
  kill -TERM "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# wait_for_colours <shot> <colour> <pixels> [<colour> <pixels> ...]: takes screenshots for up to 30 s
# until each colour covers at least its number of pixels; the last screenshot stays in <shot>.
wait_for_colours() {
  local shot=$1
  shift
  for _ in $(seq 60); do
    sleep 0.5
    screenshot "$shot" || continue
    local all=1 args=("$@")
    for ((i = 0; i < ${#args[@]}; i += 2)); do
      [ "$(count_colour "$shot" "${args[i]}")" -ge "${args[i + 1]}" ] || { all=0; break; }
    done
    [ "$all" -eq 1 ] && return 0
    [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && return 1
  done
  return 1
}

# The window's id and geometry (WINDOW, X, Y, WIDTH, HEIGHT).
window_geometry() {
  WINDOW=$(xdotool search --onlyvisible --name '^Kelvatro$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
}

# click_at <x> <y>: a click at a point of the page (relative to the window's top left).
click_at() {
  window_geometry
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}

# press_keys <keys as xdotool names>: keys sent to the window (e.g. ctrl+shift+n).
press_keys() {
  window_geometry
  xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus --sync "$WINDOW"
  xdotool key --clearmodifiers "$@"
}

window_is_1200x800() {
  xwininfo -root -tree | grep '"Kelvatro": ("kelvatro"' | head -1 | grep -q ' 1200x800+'
}
