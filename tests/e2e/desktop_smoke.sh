#!/usr/bin/env bash
# Starts the real desktop application under Xvfb and checks screenshots of the whole screen. The test
# host first prepares the same data folder (onboarding done), so the window opens on the frame: the
# sidebar in the light theme's #1e2530 and the content area in #f5f7fa, drawn by WebKitGTK from the
# embedded style sheet over the real encrypted database. A click on the theme button must give the
# dark #0d1117 / #0f1419, and a second start must still be dark (browser storage persists). The window
# must be the 1200 x 800 window titled Kelvatro.
#   desktop_smoke.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
desktop_init "$1" "$2" "${3:-$(mktemp -d)}"

host_start
host_invoke complete_onboarding '{}' >/dev/null
host_stop
display_start

light="$shots/desktop-light.png"
dark="$shots/desktop-dark.png"
restarted="$shots/desktop-restarted-dark.png"

app_start
check "first start shows the frame in the light theme (sidebar #1e2530, content #f5f7fa)" \
  wait_for_colours "$light" '#1E2530' $((220 * 600)) '#F5F7FA' $((600 * 600))
check "the window is 1200x800 and titled Kelvatro" window_is_1200x800
# The theme button: fixed 12 px from the top right of the page, 36 x 36.
window_geometry
click_at $((WIDTH - 30)) 30
check "the theme button switches to the dark theme (sidebar #0d1117, content #0f1419)" \
  wait_for_colours "$dark" '#0D1117' $((220 * 600)) '#0F1419' $((600 * 600))
app_stop

app_start
check "a second start keeps the dark theme" wait_for_colours "$restarted" '#0D1117' $((220 * 600)) '#0F1419' $((600 * 600))
check "the window is still 1200x800 and titled Kelvatro" window_is_1200x800
app_stop

echo "screenshots: $light $dark $restarted"
desktop_finish
