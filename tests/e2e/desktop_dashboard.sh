#!/usr/bin/env bash
# The dashboard in the real window. The test host first marks onboarding done and imports one price
# file into the same data folder; the window then opens on the dashboard, and the screenshot must show
# its three metric cards side by side (three white #ffffff runs of at least 250 pixels on many rows of
# the light content area) and no getting-started card (which spans the content's whole width and only
# shows while no instrument is stored), drawn by WebKitGTK over the real encrypted database.
#   desktop_dashboard.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
desktop_init "$1" "$2" "${3:-$(mktemp -d)}"

# One price file in a Japanese broker tool's layout: 60 weekdays of prices as the import's byte list.
price_file_bytes() {
  node -e '
    const lines = ["日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高"];
    const day = new Date("2024-01-04T00:00:00Z");
    for (let i = 0; i < 60; day.setUTCDate(day.getUTCDate() + 1)) {
      if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
      const value = (1000 + i).toFixed(1);
      const date = day.toISOString().slice(0, 10).replaceAll("-", "/");
      lines.push(`${date},${value},${value},${value},${value},${value},100,${value},${value},10000`);
      i += 1;
    }
    process.stdout.write(JSON.stringify([...Buffer.from(lines.join("\n") + "\n")]));'
}

# Rows of the screenshot `file` holding at least `runs` separate runs of at least `length` pixels of
# exactly `colour`; `most_run_length` gives the longest such run on any row.
rows_with_runs() {
  local width
  width=$(identify -format '%w' "$1")
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -depth 8 gray:- |
    od -An -v -tu1 -w"$width" |
    awk -v need="$3" -v runs_needed="$4" '
      { runs = 0; len = 0
        for (i = 1; i <= NF; i++) { if ($i == 255) len++; else { if (len >= need) runs++; len = 0 } }
        if (len >= need) runs++
        if (runs >= runs_needed) rows++ }
      END { print rows + 0 }'
}
most_run_length() {
  local width
  width=$(identify -format '%w' "$1")
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -depth 8 gray:- |
    od -An -v -tu1 -w"$width" |
    awk '{ len = 0; for (i = 1; i <= NF; i++) { if ($i == 255) { len++; if (len > best) best = len } else len = 0 } }
         END { print best + 0 }'
}

host_start
host_invoke complete_onboarding '{}' >/dev/null
host_invoke import_csv_file "{\"fileBytes\":$(price_file_bytes),\"instrumentCode\":\"7203\",\"instrumentName\":\"Toyota Motor\",\"instrumentType\":null,\"marketName\":null}" >/dev/null
host_stop
display_start

shot="$shots/desktop-dashboard.png"
app_start
check "the frame is shown in the light theme" wait_for_colours "$shot" '#1E2530' $((220 * 600)) '#F5F7FA' $((400 * 600))
three_cards() {
  screenshot "$shot" && [ "$(rows_with_runs "$shot" '#FFFFFF' 250 3)" -ge 16 ]
}
shown=1
for _ in $(seq 40); do
  if three_cards; then shown=0; break; fi
  sleep 0.5
done
check "the dashboard shows its three metric cards side by side" test "$shown" -eq 0
check "no getting-started card after an import (no white run across the content)" \
  test "$(most_run_length "$shot" '#FFFFFF')" -lt 600
app_stop

echo "screenshot: $shot"
desktop_finish
