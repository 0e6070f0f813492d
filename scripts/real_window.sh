#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb), drives it with xdotool the
# way a user would and writes screenshots of what the screen shows:
#   launcher, persistent launcher, the hint of Continue without a profile,
#   the main window, every tab, the main window at its minimum size.
# Then types an API key, closes the window and checks that the profile file
# holds it.
#
# Usage: scripts/real_window.sh [FOLDER]   (default: real_window)
#   TW_BIN      the program to run (default: the build's tomewright)
#   DISPLAY     when set and TW_XVFB is not 1, that display is used
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real_window_lib.sh
rw_start real_window "${1:-}"
SHOT_DELAY=0.6

# Centres of the tab buttons, "x y" per line in reading order, found in a
# screenshot: rectangles of the resting or selected tab colour whose top edge
# borders the window background, right of the settings column.
tab_centres() {
  import -window root "$WORK/scan.png"
  convert "$WORK/scan.png" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
px = parts[4]
def at(x, y):
    i = (y * w + x) * 3
    return px[i:i+3]
bg = at(270, 90)  # window background between the settings column and the tabs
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
for cx, cy in found:
    print(cx, cy)
'
}

start_program

launcher=$(wait_window "Tomewright - Welcome")
[ -n "$launcher" ] || { echo "no launcher window" >&2; exit 1; }
shot launcher 1
# The persistent card (right half of the launcher, below its title).
xdotool mousemove --window "$launcher" 440 190 click 1
shot launcher_persistent
# Continue with no profile yet.
xdotool key Return
shot launcher_no_profile
# A new profile with a 40-character name, typed into the name field.
LONG_NAME="Chronicles-of-the-Sunken-Archive-Vol-III"
xdotool mousemove --window "$launcher" 230 379 click 1
xdotool type --delay 5 "$LONG_NAME"
xdotool key Return
shot launcher_created
xdotool key Return
if ! timeout 5 xdotool search --sync --onlyvisible --name "Tomewright v1" >/dev/null; then
  echo "Return did not press Continue; clicking it" >&2
  xdotool mousemove --window "$launcher" 503 521 click 1
fi

main=$(wait_window "Tomewright v1")
[ -n "$main" ] || { echo "no main window" >&2; shot stuck 0; exit 1; }
shot main_window 1.5
# Start-up prompts may come up first; close them with their close boxes.
dismiss_start_prompts

TAB_IDS=(discover editor presets import treatise notes view_export ai_brain advanced_tools user rules)
mapfile -t centres < <(tab_centres)
echo "tab buttons found: ${#centres[@]}"
printf '%s\n' "${centres[@]}" >"$OUT/tab_centres.txt"
for i in "${!centres[@]}"; do
  read -r cx cy <<<"${centres[$i]}"
  xdotool mousemove "$cx" "$cy" click 1
  shot "tab_${TAB_IDS[$i]:-extra$i}" 0.5
done
# Hover over a resting tab button for its tint.
read -r cx cy <<<"${centres[0]}"
xdotool mousemove "$cx" "$cy"
shot tab_hover 0.4

# Minimum window size.
xdotool windowsize "$main" 1000 700
shot main_window_min 1
xdotool windowsize "$main" 1250 900

# Type an API key and a model into the settings column, then close the window.
xdotool mousemove --window "$main" 120 240 click 1
xdotool type --delay 5 "sk-real-window-check"
sleep 0.3
close_window "$main"
wait_program_exit
if grep -rqs "sk-real-window-check" "$HOME/.tomewright/profiles"; then
  echo "profile on disk holds the typed API key"
else
  echo "profile on disk does NOT hold the typed API key" >&2
fi
if grep -qs "sk-real-window-check" "$WORK/program.log"; then echo "the API key reached the program's output" >&2; fi
cp "$WORK/program.log" "$OUT/program.log"
