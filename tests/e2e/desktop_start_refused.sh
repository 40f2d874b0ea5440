#!/usr/bin/env bash
# Start-up refusals of the real window under Xvfb. An encrypted-looking database file whose key item is
# missing: the start is refused in a native message dialog (the window of the page never shows), the
# file is left byte for byte as it was, and closing the dialog ends the process with status 101. A
# second start while the application runs, with connections to its knock socket open that never send the
# whole knock: the running window is brought forward over a window that covered it, and the second
# process ends with status 101 without a window of its own. A start while
# another process (the test host) has the data folder: the refusal in the dialog.
#   desktop_start_refused.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
desktop_init "$1" "$2" "${3:-$(mktemp -d)}"

data="${XDG_DATA_HOME:-$HOME/.local/share}/jp.vestoria.kelvatro"
mkdir -p "$data"
head -c 65536 /dev/urandom >"$data/kelvatro.db"
before=$(sha256sum "$data/kelvatro.db")
display_start

dialog_shown() {  # the dialog is the only visible window titled Kelvatro, and it is not the 1200 x 800 window
  local id
  id=$(xdotool search --onlyvisible --name '^Kelvatro$' 2>/dev/null | head -1)
  [ -n "$id" ] && ! xwininfo -id "$id" | grep -q 'Width: 1200'
}
wait_for_dialog() {
  for _ in $(seq 60); do
    sleep 0.5
    dialog_shown && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
  done
  return 1
}
# Closes the dialog as a user does (a click on its Close button, the full width of its bottom edge)
# and sets closed_status to the process's exit status.
close_dialog() {
  local id status=0
  id=$(xdotool search --onlyvisible --name '^Kelvatro$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 14)) click 1
  wait "$app_pid" || status=$?
  app_pid=""
  closed_status=$status
}

missing="$shots/desktop-key-missing-dialog.png"
app_start
check "a missing key item beside the database is refused in a dialog" wait_for_dialog
sleep 1
screenshot "$missing"
check "the page's window is not shown meanwhile" test -z "$(xdotool search --onlyvisible --name '^Kelvatro$' | while read -r id; do xwininfo -id "$id" | grep -q 'Width: 1200' && echo "$id"; done)"
check "standard error carries the same refusal" grep -q 'Database key is missing from the keyring' "$shots/app.log"
close_dialog
check "closing the dialog ends the process with status 101" test "$closed_status" -eq 101
check "the refused start left the database file as it was" test "$(sha256sum "$data/kelvatro.db")" = "$before"

# A fresh folder, onboarding done, for the window of the page.
rm -f "$data"/kelvatro.db*
host_start
host_invoke complete_onboarding '{}' >/dev/null

held="$shots/desktop-folder-held-dialog.png"
app_start
check "a start while the test host has the data folder is refused in a dialog" wait_for_dialog
sleep 1
screenshot "$held"
check "standard error names the running program" grep -q 'Kelvatro is already running with the data folder' "$shots/app.log"
close_dialog
check "closing that dialog ends the process with status 101" test "$closed_status" -eq 101
host_stop

frame="$shots/desktop-first-window.png"
covered="$shots/desktop-covered.png"
forward="$shots/desktop-brought-forward.png"
app_start
first_pid=$app_pid
check "the first start shows the frame" wait_for_colours "$frame" '#1E2530' $((220 * 600))
convert -size 1400x1000 xc:'#FF00FF' "$shots/cover.png"
display -geometry +0+0 "$shots/cover.png" &
cover_pid=$!
covered_now() { screenshot "$covered" && [ "$(printf '%.0f' "$(count_colour "$covered" '#FF00FF')")" -ge $((1000 * 700)) ]; }
for _ in $(seq 40); do sleep 0.25; covered_now && break; done
check "another window covers the first one" covered_now
# Twenty connections to the knock socket that never send the whole knock (ten silent, ten with part of
# it), each opened again as soon as the first process drops it, stay open through the second start.
rm -f "$shots/crowd.ready"
node -e '
  const net = require("node:net");
  const fs = require("node:fs");
  let connected = 0;
  const open = (i) => {
    const socket = net.connect(process.argv[1], () => {
      if (++connected === 20) fs.writeFileSync(process.argv[2], "");
      if (i % 2) socket.write("pres");
    });
    socket.on("error", () => {});
    socket.on("close", () => setTimeout(() => open(i), 50));
  };
  for (let i = 0; i < 20; ++i) open(i);
  setTimeout(() => process.exit(0), 120000);
' "$data/kelvatro.sock" "$shots/crowd.ready" &
crowd_pid=$!
for _ in $(seq 100); do [ -e "$shots/crowd.ready" ] && break; sleep 0.1; done
check "twenty connections to the knock socket are open" test -e "$shots/crowd.ready"
second_status=0
timeout 30 "$app" >"$shots/second.log" 2>&1 || second_status=$?
kill "$crowd_pid" 2>/dev/null || true
wait "$crowd_pid" 2>/dev/null || true
check "the second start ends with status 101 while silent and partial knocks are open" test "$second_status" -eq 101
check "the second start says the program is running" grep -q 'Kelvatro is already running with the data folder' "$shots/second.log"
app_pid=$first_pid
check "the first window is brought forward over the cover" wait_for_colours "$forward" '#1E2530' $((220 * 600))
check "the first process still runs" kill -0 "$first_pid"
kill "$cover_pid" 2>/dev/null || true
wait "$cover_pid" 2>/dev/null || true
app_stop

echo "screenshots: $missing $held $frame $covered $forward"
desktop_finish
