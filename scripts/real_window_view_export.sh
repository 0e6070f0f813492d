#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) on a project of 10,000
# entries and drives the View & Export tab with xdotool the way a user would:
# open the project (Ctrl+O), click the tab (its rows are built on a worker:
# the loading note, then the table), search, sort, untick a row, change an
# entry in the Editor and come back. Writes a screenshot after each step.
#
# Usage: scripts/real_window_view_export.sh [FOLDER]   (default: real_window_view_export)
#   TW_BIN      the program to run (default: the build's tomewright)
#   TW_ENTRIES  entries in the generated project (default 10000)
#   TW_POINTS   a file of "name x y" lines (window coordinates) replacing the
#               defaults below, which fit a 1250 x 900 window
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ENTRIES="${TW_ENTRIES:-10000}"
source scripts/real_window_lib.sh
rw_start real_window_view_export "${1:-}"
SHOT_NUMBERED=1
echo '{"startup_mode": "ephemeral"}' >"$HOME/.tomewright/settings.json"

# Two-word names, 1 to 4 KB of prose, a trigger percentage, some entries
# switched off, constant or AI-generated.
big_project view

start_main_window
open_project "$PROJECT"
shot project_opened 2.5

declare -A P=(
  [export_tab]="857 85" [editor_tab]="414 85" [search]="668 179" [sort]="1150 179"
  [row1_check]="302 217" [editor_name]="910 190" [editor_save]="1161 683" [editor_row1]="403 195"
)
if [ -n "${TW_POINTS:-}" ] && [ -f "$TW_POINTS" ]; then
  while read -r k x y; do P[$k]="$x $y"; done <"$TW_POINTS"
fi
click() { local x y; read -r x y <<<"${P[$1]}"; click_in "$main" "$x" "$y"; }

# burst NAME: three screenshots 40 ms apart, started at once, to catch what
# shows for a moment only (NAME_1..3.png).
burst() {
  local i shots=()
  for i in 1 2 3; do
    import -window root "$OUT/$1_$i.png" &
    shots+=($!)
    sleep 0.04
  done
  wait "${shots[@]}"
  echo "wrote $OUT/$1_1..3.png"
}

# The first show: the loading note while the worker builds, then the rows.
click export_tab
burst export_tab_first
shot export_tab_filled 1.5

click search
xdotool type --delay 80 "harbor tide"
shot search_typed 1
xdotool key ctrl+a BackSpace
shot search_cleared 1

click sort
shot sort_open 0.5
xdotool key Down Down Return
shot sorted_tokens_up 1

click row1_check
shot row1_unticked 0.5

# A change in the Editor, then back: the rows no longer match until rebuilt.
click editor_tab
shot editor_tab 1.5
click editor_row1
sleep 0.5
click editor_name
xdotool key End
xdotool type --delay 40 " renamed"
click editor_save
shot editor_saved 1
click export_tab
burst export_back
shot export_back_filled 1.5
cp "$WORK/program.log" "$OUT/program.log"
echo "screenshots in $OUT"
