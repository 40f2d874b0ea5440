#!/usr/bin/env bash
# The language chosen on the first start is the language of the next one. A fresh data folder on an
# English system opens the onboarding page in English; its language button, pressed from the keyboard,
# switches it to Japanese; the application is quit and started again on the same data folder, and the
# onboarding page must come back as the Japanese one the first start showed, not as the English one.
# The two languages are told apart on screenshots of the page below its language button.
#   desktop_language.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
desktop_init "$1" "$2" "${3:-$(mktemp -d)}"
export LANG=en_US.UTF-8 LANGUAGE=en_US

check "the data folder is fresh" test ! -e "$XDG_DATA_HOME/jp.vestoria.kelvatro/kelvatro.db"
display_start

shot="$shots/desktop-language.png"
english="$shots/desktop-language-english.png"
japanese="$shots/desktop-language-japanese.png"
again="$shots/desktop-language-second-start.png"

# The page from 80 px below the window's top (under the language button) to 600 px, the whole width.
crop_page() {
  window_geometry 2>/dev/null || return 1
  convert "$shot" -crop "${WIDTH}x520+${X}+$((Y + 80))" +repage "$1"
}

# Pixels that differ between two crops by more than 10 % (the same text drawn by another start of the
# web view differs in the antialiasing of its glyphs' edges only).
differing_pixels() {
  { compare -fuzz 10% -metric AE "$1" "$2" null: 2>&1 || true; } | awk '{ printf "%d", $1 }'
}

# Screenshots until the onboarding page is drawn (its #f5f7fa background over most of the window and the
# title in the accent colour) and two crops 0.5 s apart agree, so a page still laying out is not taken.
settled_page() {
  local out=$1 previous="$shots/.previous.png"
  for _ in $(seq 60); do
    sleep 0.5
    screenshot "$shot" || continue
    [ "$(count_colour "$shot" '#F5F7FA')" -ge $((600 * 600)) ] && [ "$(count_colour "$shot" '#4A9EFF')" -ge 150 ] || continue
    crop_page "$out" || continue
    if [ -e "$previous" ] && [ "$(differing_pixels "$out" "$previous")" = "0" ]; then
      rm -f "$previous"
      return 0
    fi
    cp "$out" "$previous"
    kill -0 "$app_pid" 2>/dev/null || return 1
  done
  return 1
}

# Screenshots until the crop differs from `from` by more than `pixels` and has settled.
changed_from() {
  local from=$1 out=$2 pixels=$3
  for _ in $(seq 40); do
    settled_page "$out" || return 1
    [ "$(differing_pixels "$out" "$from")" -gt "$pixels" ] && return 0
  done
  return 1
}

app_start
check "the first start shows the onboarding page" settled_page "$english"
# The language button is the page's first control: Tab reaches it, Return presses it.
press_keys Tab
press_keys Return
check "its language button switches the page to Japanese" changed_from "$english" "$japanese" 2000
app_stop

app_start
check "the second start shows the onboarding page" settled_page "$again"
check "the second start is in Japanese: its page is the Japanese one of the first start" \
  test "$(differing_pixels "$again" "$japanese")" -lt 200
check "and not the English one" test "$(differing_pixels "$again" "$english")" -gt 2000
app_stop

echo "screenshots: $english $japanese $again"
desktop_finish
