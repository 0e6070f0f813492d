#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) and drives the help and
# the tooltips with xdotool the way a user would: F1 opens the Help Center,
# each page of its bar is clicked, the window is shrunk to its minimum size,
# "View Rules & Disclaimers" leaves it for the Rules tab; then the pointer
# rests on the header's Help button and on a tab button for their tips, at
# the full and at the minimum window size. Writes a screenshot after each
# step.
#
# Usage: scripts/real_window_help.sh [FOLDER]   (default: real_window_help)
#   TW_BIN      the program to run (default: the build's tomewright)
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real_window_lib.sh
rw_start real_window_help "${1:-}"
SHOT_NUMBERED=1
mkdir -p "$HOME/.tomewright/profiles"
# Straight to the main window: a remembered persistent start under "Ana".
echo '{"startup_mode": "persistent", "last_profile": "Ana", "tutorial_never_show": true}' \
  >"$HOME/.tomewright/settings.json"
echo '{"name": "Ana", "icon": "sulfur", "created": "2026-12-15T08:00:00", "dev_note_seen": true, "disclaimer_acked": true}' \
  >"$HOME/.tomewright/profiles/Ana.json"
chmod 600 "$HOME/.tomewright/profiles/Ana.json"

start_program
wait_main_window
xdotool windowfocus --sync "$main" 2>/dev/null || true
shot main_window 1.5

# F1: the Help Center on its Quick Start page.
xdotool key F1
help=$(wait_window "Help Center - Tomewright v1.0")
[ -n "$help" ] || { echo "no help window" >&2; shot no_help 0; exit 1; }
shot help_quick_start 1
# The page bar's labels, left to right (x inside the help window, y of the bar).
BAR_Y="${BAR_Y:-76}"
PAGES=(quick_start features tutorials tips shortcuts)
XS=(${PAGE_XS:-64 182 292 400 512})
for i in 1 2 3 4; do
  click_in "$help" "${XS[$i]}" "$BAR_Y"
  shot "help_${PAGES[$i]}"
done
# The wheel over the tutorials' text scrolls the page.
click_in "$help" "${XS[2]}" "$BAR_Y"
read -r hx hy <<<"$(window_origin "$help")"
xdotool mousemove $((hx + 300)) $((hy + 300)) click 5 click 5 click 5 click 5 click 5
shot help_tutorials_scrolled
# The smallest help window over the smallest main window.
xdotool windowsize "$main" 1000 700
xdotool windowsize "$help" 750 550
for i in 0 1 2 3 4; do
  click_in "$help" "${XS[$i]}" "$BAR_Y"
  shot "help_min_${PAGES[$i]}"
done
# The footer's second button: the Rules tab, the help window gone.
click_in "$help" "${RULES_X:-320}" "${FOOTER_Y:-525}"
shot rules_tab 1
xdotool windowsize "$main" 1250 900
sleep 0.5

# Tooltips: the header's Help button, then a tab button.
read -r mx my <<<"$(window_origin "$main")"
xdotool mousemove $((mx + ${HELP_X:-1185})) $((my + ${HELP_Y:-28}))
shot tooltip_help 0.5
xdotool mousemove $((mx + 600)) $((my + 400))
sleep 0.3
xdotool mousemove $((mx + ${TAB_X:-320})) $((my + ${TAB_Y:-82}))
shot tooltip_tab 0.5
xdotool windowsize "$main" 1000 700
sleep 0.5
xdotool mousemove $((mx + 600)) $((my + 400))
sleep 0.3
xdotool mousemove $((mx + ${HELP_MIN_X:-935})) $((my + ${HELP_Y:-28}))
shot tooltip_help_min 0.5

close_window "$main"
wait_program_exit
cp "$WORK/program.log" "$OUT/program.log"
