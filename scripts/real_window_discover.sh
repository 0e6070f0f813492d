#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) against a local wiki
# (scripts/local_wiki_server.py) and drives the Discover tab with xdotool:
# discovery of a category, a preview, the crawl with its progress bar and
# Stop, a full crawl, the post-crawl reminder, and the tab at the window's
# minimum size. Writes numbered screenshots into FOLDER.
#
# Usage: scripts/real_window_discover.sh [FOLDER]   (default: real_window_discover)
#   TW_BIN      the program to run (default: the build's tomewright)
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real_window_lib.sh
rw_start real_window_discover "${1:-}"
SHOT_NUMBERED=1
echo '{"startup_mode": "ephemeral"}' >"$HOME/.tomewright/settings.json"

python3 scripts/local_wiki_server.py --members 120 --page-delay 0.25 >"$WORK/wiki.txt" 2>"$WORK/wiki.log" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/wiki.txt" ] && break; sleep 0.1; done
WIKI="$(head -1 "$WORK/wiki.txt")"
echo "local wiki at $WIKI"

start_main_window 0.8
shot before

# Points of the Discover tab at 1250 x 900 (override with TW_POINTS: lines "name x y").
declare -A P=(
  [address]="691 198" [discover]="1161 198" [row1]="461 334" [row3]="461 386"
  [crawl]="983 680" [stop]="810 680" [search]="484 297" [slider]="657 233"
)
if [ -n "${TW_POINTS:-}" ] && [ -f "$TW_POINTS" ]; then
  while read -r k x y; do P[$k]="$x $y"; done <"$TW_POINTS"
fi
click() { read -r x y <<<"${P[$1]}"; xdotool mousemove "$x" "$y" click 1; }

click address
xdotool type --delay 5 "$WIKI/wiki/Category:Greycoast"
click discover
shot discovered 3
click row3
shot preview 2
# The bigger category, crawled and stopped midway.
click address
xdotool key ctrl+a
xdotool type --delay 5 "$WIKI/wiki/Category:Big"
xdotool key Return
shot discovering 0.6
shot big_list 4
click crawl
shot crawling 3
shot crawling_later 3
click stop
shot stopped 2
xdotool key Escape
click address
xdotool key ctrl+a
xdotool type --delay 5 "$WIKI/wiki/Category:Greycoast"
xdotool key Return
shot greycoast_again 3
click crawl
shot crawl_small 2
shot reminder 12
xdotool key Return
shot after_review 1.5
xdotool key ctrl+1 2>/dev/null || true
xdotool windowsize "$main" 1000 700
shot minimum_size 1.5
cp "$WORK/program.log" "$OUT/program.log"
