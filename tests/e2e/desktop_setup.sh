#!/usr/bin/env bash
# The backtest setup screen in the real window: Ctrl+Shift+N (through xdotool, as a user presses it)
# opens it, and scrolled down, the screenshot shows the execution preview's 2-pixel #4a9eff frame
# (an edge of at least 400 pixels, two rows high), drawn by WebKitGTK from the embedded style sheet.
#   desktop_setup.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
desktop_init "$1" "$2" "${3:-$(mktemp -d)}"

host_start
host_invoke complete_onboarding '{}' >/dev/null
host_stop
display_start

frame="$shots/desktop-frame.png"
setup="$shots/desktop-setup.png"
app_start
check "the frame is shown" wait_for_colours "$frame" '#1E2530' $((220 * 600))
press_keys ctrl+shift+n
# The setup screen's section titles sit on white cards; the preview is further down: scroll to it, as
# often as it takes the screen to be drawn.
window_geometry
preview_frame() {
  screenshot "$setup" && [ "$(rows_with_colour "$setup" '#4A9EFF' 400)" -ge 2 ]
}
shown=1
for _ in $(seq 20); do
  # The title's line, below the band of the language and theme buttons: the scrolling page takes the
  # keyboard without a control taking the key. Again on every try: a busy machine may draw the screen
  # after the first key.
  click_at 600 64
  press_keys End
  sleep 0.5
  if preview_frame; then shown=0; break; fi
done
check "Ctrl+Shift+N opens the setup screen with the execution preview's #4a9eff frame" test "$shown" -eq 0
app_stop

echo "screenshots: $frame $setup"
desktop_finish
