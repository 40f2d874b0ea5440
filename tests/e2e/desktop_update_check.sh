#!/usr/bin/env bash
# The update check must never hold up the window. The test host first marks onboarding done on the
# same data folder, so the layout runs its silent update check at start. The real application then
# starts twice under Xvfb: as it is, and with its HTTPS connections sent through a proxy on 127.0.0.1
# that takes every connection and never answers (so the update endpoint never answers). The second
# start must paint its window (a screenshot of the window that is not all one colour) within a few
# seconds of the first; the check must reach the silent endpoint; and while that check still hangs,
# the window must answer a click on the theme button.
#   desktop_update_check.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
desktop_init "$1" "$2" "${3:-$(mktemp -d)}"
slack_seconds=5
limit_seconds=30

host_start
host_invoke complete_onboarding '{}' >/dev/null
host_stop
display_start

# The proxy that never answers. It prints its port, then "connection" and "closed" as connections
# come and go; the update check gives up (and closes) only after its 10 s connect limit.
silent_log="$shots/silent-endpoint.log"
node -e '
  const held = [];
  const server = require("net").createServer((socket) => {
    held.push(socket);
    console.log("connection");
    socket.resume();  // reads (and drops) what comes, so that the peer closing is seen
    socket.on("close", () => console.log("closed"));
  });
  server.listen(0, "127.0.0.1", () => console.log(server.address().port));' >"$silent_log" &
silent_pid=$!
trap 'kill "$silent_pid" 2>/dev/null || true; desktop_cleanup' EXIT
for _ in $(seq 100); do [ -s "$silent_log" ] && break; sleep 0.05; done
silent_proxy="http://127.0.0.1:$(head -1 "$silent_log")"

# Starts the application and sets `painted_after` to the seconds until its window shows a painted page
# (empty when it did not within the limit); the last screenshot is left in `shot`.
start_and_time_paint() {
  local shot=$1 started now
  painted_after=""
  started=$(date +%s.%N)
  app_start
  while now=$(date +%s.%N) && awk -v s="$started" -v n="$now" -v l="$limit_seconds" 'BEGIN { exit !(n - s < l) }'; do
    kill -0 "$app_pid" 2>/dev/null || return 0
    local window
    window=$(xdotool search --onlyvisible --name '^Kelvatro$' 2>/dev/null | head -1 || true)
    if [ -n "$window" ] && import -window "$window" "$shot" 2>/dev/null &&
       [ "$(convert "$shot" -format '%k' info: 2>/dev/null || echo 0)" -gt 1 ]; then
      painted_after=$(awk -v s="$started" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }')
      return 0
    fi
    sleep 0.2
  done
}

# True once `word` stands on a line of the silent endpoint's log (waiting up to `seconds`: the check is
# asked once the page has started, which on a loaded machine comes well after the first paint).
silent_endpoint_saw() {
  local word=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    grep -qx "$word" "$silent_log" && return 0
    sleep 0.1
  done
  return 1
}

plain_shot="$shots/update-check-plain.png"
silent_shot="$shots/update-check-silent-endpoint.png"
dark_shot="$shots/update-check-dark-while-checking.png"

start_and_time_paint "$plain_shot"
plain=$painted_after
app_stop

export https_proxy=$silent_proxy HTTPS_PROXY=$silent_proxy
start_and_time_paint "$silent_shot"
silent=$painted_after
unset https_proxy HTTPS_PROXY

check "the window paints its page within ${limit_seconds} s (took ${plain:-longer} s)" test -n "$plain"
check "with an update endpoint that never answers it paints as fast (took ${silent:-longer} s)" \
  awk -v a="${plain:-0}" -v b="${silent:-999}" -v s="$slack_seconds" 'BEGIN { exit !(b <= a + s) }'
check "the silent update check at start reaches the endpoint" silent_endpoint_saw connection 60
# The theme button: fixed 12 px from the top right of the page, 36 x 36.
window_geometry
click_at $((WIDTH - 30)) 30
check "while the check hangs, the window answers a click (dark theme)" \
  wait_for_colours "$dark_shot" '#0D1117' $((220 * 600)) '#0F1419' $((600 * 600))
check "the check was still waiting for the endpoint then" test "$(grep -cx closed "$silent_log")" -eq 0
app_stop

echo "screenshots: $plain_shot $silent_shot $dark_shot"
desktop_finish
