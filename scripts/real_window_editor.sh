#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) on a project of 10,000
# entries and drives the Editor tab with xdotool the way a user would: open
# the project (Ctrl+O), click rows, type in the fields and the search box,
# Delete, Ctrl+Z and Ctrl+Y, open the trash and history windows. Writes a
# screenshot after each step.
#
# Usage: scripts/real_window_editor.sh [FOLDER]   (default: real_window_editor)
#   TW_BIN      the program to run (default: the build's tomewright)
#   TW_ENTRIES  entries in the generated project (default 10000)
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ENTRIES="${TW_ENTRIES:-10000}"
source scripts/real_window_lib.sh
rw_start real_window_editor "${1:-}"
SHOT_NUMBERED=1
# Straight to the main window: a remembered ephemeral start.
echo '{"startup_mode": "ephemeral"}' >"$HOME/.tomewright/settings.json"

# A project of realistic entries: two-word names, 3 to 8 keys, 1 to 4 KB of
# prose, some disabled and AI-generated, a few versions and trash records.
big_project editor

start_main_window

# The Editor tab's button: the second tab in the row; its centre is given
# by TW_EDITOR_TAB or found from the tab row (x y relative to the window).
read -r ox oy <<<"$(window_origin "$main")"
EDITOR_TAB="${TW_EDITOR_TAB:-}"
if [ -z "$EDITOR_TAB" ]; then
  import -window root "$WORK/scan.png"
  EDITOR_TAB=$(convert "$WORK/scan.png" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
px = parts[4]
at = lambda x, y: px[(y * w + x) * 3:(y * w + x) * 3 + 3]
bg = at(270, 90)
found = []
for y in range(58, min(h, 200)):
    x = 272
    while x < w - 2:
        c = at(x, y)
        if c != bg and at(x, y - 1) == bg:
            start = x
            while x < w - 2 and at(x, y) == c:
                x += 1
            if 30 <= x - start <= 300 and all(at(cx, y - 1) == bg for cx in range(start, x)):
                found.append(((start + x) // 2, y + 6))
        x += 1
print(*found[1]) if len(found) > 1 else print("")
')
fi
[ -n "$EDITOR_TAB" ] || { echo "no tab row found" >&2; exit 1; }
read -r tx ty <<<"$EDITOR_TAB"
xdotool mousemove "$tx" "$ty" click 1
shot editor_tab 1.5
echo "$EDITOR_TAB" >"$OUT/editor_tab_centre.txt"

# Open the project with Ctrl+O and the file dialog's name field. The file is
# read on a worker: meanwhile the status line says so and the window answers
# (the search box takes typing while the book loads).
open_project "$PROJECT"
shot project_opening 0.1
xdotool mousemove 455 168 click 1 type --delay 20 "xyz"
shot typed_while_opening 0.1
xdotool key ctrl+a BackSpace
shot project_opened 2.5

# Rows, fields and buttons are found from TW_POINTS (a file of "name x y"
# lines, screen coordinates) when given, else from the defaults below, which
# fit a 1250 x 900 window at the top-left corner of the screen.
declare -A P=(
  [row1]="403 195" [row3]="403 227" [row9]="403 322" [search]="455 168"
  [name]="910 190" [keys]="910 248" [content]="910 518" [save]="1161 683"
  [trash]="501 687" [history]="927 301" [heading]="334 137"
)
if [ -n "${TW_POINTS:-}" ] && [ -f "$TW_POINTS" ]; then
  while read -r k x y; do P[$k]="$x $y"; done <"$TW_POINTS"
fi
click() { read -r x y <<<"${P[$1]}"; xdotool mousemove "$x" "$y" click 1; }

click row1
shot row1_clicked
click row9
shot row9_clicked
xdotool key shift+Down shift+Down
shot shift_selection
click row3
click name
xdotool key End
xdotool type --delay 20 " edited"
click content
xdotool key ctrl+End
xdotool type --delay 10 " Added by hand."
shot typed_in_fields
click save
shot saved
click search
xdotool type --delay 60 "lantern"
shot searched 1.2
xdotool key ctrl+a BackSpace
shot search_cleared 1.2
click row1
xdotool key Delete
shot delete_question 1
xdotool key Return
shot deleted 1
# Without a window manager the closed question leaves no window focused: a
# click on the list's heading gives the main window the keyboard again.
click heading
xdotool key ctrl+z
shot undone 1
xdotool key ctrl+y
shot redone 1
click trash
shot trash_window 1
xdotool key Escape
click row1
click history
shot history_window 1
xdotool key Escape
xdotool windowsize "$main" 1000 700
shot minimum_size 1
cp "$WORK/program.log" "$OUT/program.log"
