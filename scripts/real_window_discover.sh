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
BUILD_DIR="${TW_BUILD_DIR:-build}"
BIN="${TW_BIN:-$BUILD_DIR/src/gui/tomewright}"
OUT="${1:-real_window_discover}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh dev" >&2; exit 2; }
done

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 1" INT TERM

exec 9<> <(:)
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
read -r -t 10 num <&9 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$num"
unset QT_QPA_PLATFORM
export HOME="$WORK/home"
mkdir -p "$HOME/.tomewright"
echo '{"startup_mode": "ephemeral"}' >"$HOME/.tomewright/settings.json"

python3 scripts/local_wiki_server.py --members 120 --page-delay 0.25 >"$WORK/wiki.txt" 2>"$WORK/wiki.log" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/wiki.txt" ] && break; sleep 0.1; done
WIKI="$(head -1 "$WORK/wiki.txt")"
echo "local wiki at $WIKI"

step=0
shot() {
  sleep "${2:-0.8}"
  step=$((step + 1))
  local name
  name=$(printf '%02d_%s' "$step" "$1")
  import -window root "$OUT/$name.png"
  echo "wrote $OUT/$name.png"
}
wait_window() {
  timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -1
}

"$BIN" >"$WORK/program.log" 2>&1 &
PIDS+=($!)
main=$(wait_window "Tomewright v1")
[ -n "$main" ] || { echo "no main window" >&2; exit 1; }
sleep 1.5
for name in "^Welcome!$" "Author"; do
  if w=$(xdotool search --onlyvisible --name "$name" | head -1) && [ -n "$w" ]; then
    xdotool windowactivate --sync "$w" key Escape 2>/dev/null || true
    sleep 0.5
  fi
done
xdotool windowsize "$main" 1250 900
xdotool windowmove "$main" 0 0
sleep 0.8
shot before

# Points of the Discover tab at 1250 x 900 (override with TW_POINTS: lines "name x y").
declare -A P=(
  [address]="640 150" [discover]="1195 150" [row1]="400 300" [row3]="400 340"
  [crawl]="1050 845" [stop]="820 845" [search]="420 250" [slider]="560 190"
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
shot reminder 6
xdotool key Return
shot after_review 1.5
xdotool key ctrl+1 2>/dev/null || true
xdotool windowsize "$main" 1000 700
shot minimum_size 1.5
cp "$WORK/program.log" "$OUT/program.log"
