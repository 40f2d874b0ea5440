#!/usr/bin/env bash
# The first start of the real application on a fresh data folder: the window must open on the
# onboarding page, drawn by WebKitGTK from the embedded style sheet, with the product name as its
# title in the accent colour #4a9eff at the top of the page and none of the frame's sidebar colour
# (#1e2530) anywhere: the page lies outside the layout.
#   desktop_onboarding.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
desktop_init "$1" "$2" "${3:-$(mktemp -d)}"

check "the data folder is fresh" test ! -e "$XDG_DATA_HOME/jp.vestoria.kelvatro/kelvatro.db"
display_start

shot="$shots/desktop-onboarding.png"
title="$shots/desktop-onboarding-title.png"

# The top 125 pixels of the window hold the title (the page starts 48 px down) and nothing else in
# the accent colour; the terms links and the current step's dot lie further down.
title_pixels() {
  window_geometry 2>/dev/null || { echo 0; return; }
  convert "$shot" -crop "${WIDTH}x125+${X}+${Y}" +repage "$title"
  count_colour "$title" '#4A9EFF'
}

onboarding_shown() {
  local pixels
  for _ in $(seq 60); do
    sleep 0.5
    screenshot "$shot" || continue
    pixels=$(title_pixels)
    if [ "$pixels" -ge 150 ] && [ "$(count_colour "$shot" '#F5F7FA')" -ge $((600 * 600)) ]; then
      echo "title pixels in #4a9eff: $pixels"
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || return 1
  done
  return 1
}

app_start
check "the first start shows the onboarding page, its title in #4a9eff on the #f5f7fa page" onboarding_shown
check "no sidebar colour (#1e2530) on the onboarding page" test "$(count_colour "$shot" '#1E2530')" -eq 0
check "the application created its database on the fresh data folder" test -e "$XDG_DATA_HOME/jp.vestoria.kelvatro/kelvatro.db"
app_stop

echo "screenshots: $shot $title"
desktop_finish
