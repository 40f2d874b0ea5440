#!/usr/bin/env bash
# The history and import screens in the real window, over data the test host prepared (an import and
# a run): Ctrl+Shift+I opens the import screen (and not the web inspector), Ctrl+Shift+H the history,
# and a click on the first row the result page, whose screenshots show the equity line (#4a9eff) and
# the annual bars (#22c55e or #ef4444): the charts and the style sheet's variables work in WebKitGTK.
# Last, a 20 MB file chosen in the window's own file chooser is imported through the desktop bridge.
#   desktop_history_import.sh <kelvatro executable> <kelvatro-test-host executable> <folder for the screenshots>
set -euo pipefail
source "$(dirname "$0")/desktop_lib.sh"
desktop_init "$1" "$2" "${3:-$(mktemp -d)}"

# Two years of weekday prices in a Japanese broker tool's layout, and one run over them.
import_args=$(node -e '
  const lines = ["日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高"];
  const day = new Date("2022-01-04T00:00:00Z");
  for (let i = 0; i < 520; day.setUTCDate(day.getUTCDate() + 1)) {
    if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
    const v = (1000 + 100 * Math.sin(i / 9) + i / 2).toFixed(1);
    lines.push(`${day.toISOString().slice(0, 10).replaceAll("-", "/")},${v},${v},${v},${v},${v},100,${v},${v},10000`);
    i += 1;
  }
  const bytes = Array.from(Buffer.from(lines.join("\n") + "\n", "utf8"));
  process.stdout.write(JSON.stringify({ fileBytes: bytes, instrumentCode: "7203", instrumentName: "Toyota", instrumentType: null, marketName: null }));
')
host_start
host_invoke complete_onboarding '{}' >/dev/null
instrument_id=$(host_invoke import_csv_file "$import_args" | node -e 'process.stdin.on("data", (d) => process.stdout.write(String(JSON.parse(d).instrument_id)))')
run_request='{"request":{"name":"Desktop run","instrument_id":'"$instrument_id"',"from_date":"2022-01-01","to_date":"2023-12-31",
  "strategy_composition":{"strategies":[{"type":"MovingAverageCross","short_period":5,"long_period":25}],"combining_mode":"Any"},
  "initial_cash":"10000000","position_sizing":{"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null},
  "commission":{"rate":"0.001","minimum":"0"},"slippage":{"rate":"0.001"},"allow_short":false,"take_profit_pct":null,
  "stop_loss_pct":null,"order_type":{"type":"Market"},"lot_size":100,"order_validity_days":1,"benchmark_instrument_id":null}}'
host_invoke run_backtest "$run_request" >/dev/null
host_stop
display_start

frame="$shots/desktop-frame.png"
import_shot="$shots/desktop-import.png"
history_shot="$shots/desktop-history.png"
app_start
check "the frame is shown" wait_for_colours "$frame" '#1E2530' $((220 * 600))

# The import screen's drop zone: its #f8fafc face over most of the content's width.
press_keys ctrl+shift+i
check "Ctrl+Shift+I opens the import screen" wait_for_colours "$import_shot" '#F8FAFC' $((700 * 150))
inspectors=$( (xdotool search --onlyvisible --name 'Inspector' 2>/dev/null || true) | wc -l)
check "no web inspector opened" test "$inspectors" -eq 0

# The history: the one run's row, its completed badge (#dcfce7 in the light theme) in view.
press_keys ctrl+shift+h
check "Ctrl+Shift+H opens the history with the run's row" wait_for_colours "$history_shot" '#DCFCE7' 200

# The first row's period cell opens the result page; its charts lie below the first screen, so the
# page is scrolled a screen at a time and each screenshot is counted.
click_at 680 300
sleep 1
# A click on the run's title (below the band of the language and theme buttons) gives the scrolling
# page the keyboard without touching a control.
click_at 600 64
line=0
bars=0
for n in $(seq 8); do
  sleep 1
  shot="$shots/desktop-result-$n.png"
  screenshot "$shot"
  line=$((line + $(count_colour "$shot" '#4A9EFF')))
  bars=$((bars + $(count_colour "$shot" '#22C55E') + $(count_colour "$shot" '#EF4444')))
  [ "$line" -ge 400 ] && [ "$bars" -ge 2000 ] && break
  press_keys Page_Down
done
echo "equity-line pixels: $line, annual-bar pixels: $bars"
check "the result page shows the equity line in #4a9eff" test "$line" -ge 400
check "the result page shows the annual bars in #22c55e or #ef4444" test "$bars" -ge 2000

# A 20 MB file through the window's own file chooser and the bridge: the desktop host takes the body
# of some 60 MB that the page writes for it, and the import's success panel (#dcfce7) appears.
big="$shots/desktop-20mb.csv"
node -e '
  const fs = require("fs");
  const out = fs.openSync(process.argv[1], "w");
  let size = 0;
  const header = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  fs.writeSync(out, header);
  size += header.length;
  const lines = [];
  for (let i = 0; ; i += 1) {
    const day = new Date(Date.UTC(1900, 0, 1) + i * 86400000).toISOString().slice(0, 10);
    const v = `${100 + (i % 97)}.12345678901234567890`;
    const line = `${day},${v},${v},${v},${v},${v},123456789012345\n`;
    if (size + line.length > 20000000) break;
    lines.push(line);
    size += line.length;
  }
  fs.writeSync(out, lines.join(""));
  fs.closeSync(out);
' "$big"
press_keys ctrl+shift+i
check "Ctrl+Shift+I opens the import screen again" wait_for_colours "$shots/desktop-import-again.png" '#F8FAFC' $((700 * 150))
# A new screen opens at the top; the wheel first, so that a page left scrolled would not hide it.
window_geometry
xdotool mousemove $((X + 700)) $((Y + 400)) click --repeat 15 --delay 30 4
sleep 0.5
click_at 710 267
chooser=""
for _ in $(seq 40); do
  sleep 0.25
  chooser=$( (xdotool search --onlyvisible --name '.' 2>/dev/null || true) | while read -r id; do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" != Kelvatro ] && echo "$id"; done | head -1) || true
  [ -n "$chooser" ] && break
done
check "Choose File opens the window's file chooser" test -n "$chooser"
if [ -n "$chooser" ]; then
  # The dialog takes keys once it has drawn itself; it closes when the file is taken.
  sleep 1.5
  xdotool windowfocus --sync "$chooser" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+l
  sleep 0.5
  xdotool type --delay 5 "$big"
  sleep 0.5
  xdotool key --clearmodifiers Return
  for _ in $(seq 40); do
    xdotool getwindowname "$chooser" >/dev/null 2>&1 || break
    xwininfo -id "$chooser" 2>/dev/null | grep -q 'IsViewable' || break
    sleep 0.25
  done
  sleep 0.5
  # With the file chosen, its name shows under the picker and the fields sit one line lower; Run Import
  # sits under the market choice and its hint, and the outcome below it is scrolled into the window.
  click_at 487 418
  xdotool type --delay 20 BIG20
  click_at 339 703
  xdotool click --repeat 10 --delay 30 5
  check "the 20 MB import through the desktop bridge succeeds" wait_for_colours "$shots/desktop-import-20mb.png" '#DCFCE7' $((600 * 30))
fi
rm -f "$big"
app_stop

echo "screenshots: $shots"
desktop_finish
