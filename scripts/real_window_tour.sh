#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) under a fresh profile and
# drives the guidance the way a first-time user meets it: the start-up
# prompt's "OK! 🎉", the tour's mode choice, every card of the in-depth
# walkthrough (the keyboard's Right arrow), Escape, the author's note and the
# disclaimer; then the whole walkthrough again at the minimum window size
# (started from the command palette) and the Rules tab. Writes a screenshot
# of each step.
#
# Usage: scripts/real_window_tour.sh [FOLDER]   (default: real_window_tour)
#   TW_BIN      the program to run (default: the build's tomewright)
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real_window_lib.sh
rw_start real_window_tour "${1:-}"
mkdir -p "$HOME/.tomewright/profiles"
# A remembered persistent start under a profile that has seen nothing yet.
echo '{"startup_mode": "persistent", "last_profile": "Ana"}' >"$HOME/.tomewright/settings.json"
echo '{"name": "Ana", "icon": "sulfur", "created": "2026-12-15T08:00:00"}' >"$HOME/.tomewright/profiles/Ana.json"
chmod 600 "$HOME/.tomewright/profiles/Ana.json"

# The tour's card or mode choice shown now.
card() {
  xdotool search --onlyvisible --name "^Tomewright Tour$" | tail -1
}
walk() {
  local prefix=$1
  for i in $(seq -w 1 22); do
    shot "${prefix}_$i" 0.5
    xdotool key Right
  done
}

start_program
wait_main_window
prompt=$(wait_window "^Welcome!$")
[ -n "$prompt" ] || { echo "no tutorial prompt" >&2; shot stuck 0; exit 1; }
shot prompt 0.5
# "OK! 🎉": the left of the two buttons at the bottom of the 380 x 240 prompt.
click_in "$prompt" 136 207
shot mode_choice 0.8
choice=$(card)
[ -n "$choice" ] || { echo "no mode choice after OK" >&2; exit 1; }
# The lower panel: "🎓 In-Depth Walkthrough".
click_in "$choice" 250 205
walk tour
shot after_tour 1
note=$(wait_window "^A Note from the Author$")
[ -n "$note" ] || { echo "no author's note after the tour" >&2; exit 1; }
shot note 0.3
click_in "$note" 330 506  # "Noted, Let Me Cook"
disclaimer=$(wait_window "^Before You Begin$")
[ -n "$disclaimer" ] || { echo "no disclaimer after the note" >&2; exit 1; }
shot disclaimer 0.3
click_in "$disclaimer" 330 506  # Begin while unticked: stays open
shot disclaimer_unticked 0.3
click_in "$disclaimer" 330 465  # the agreement box
click_in "$disclaimer" 330 506
shot disclaimer_done 0.5

# The minimum window size, the tour from the palette.
xdotool windowsize "$main" 1000 700
sleep 0.5
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool key ctrl+k
sleep 0.4
xdotool type --delay 5 "tutorial"
xdotool key Return
shot min_mode_choice 0.8
click_in "$(card)" 250 205
walk min_tour
xdotool key Escape
sleep 0.5
# The Rules tab: its button is the last of the tab row, at the right end.
click_in "$main" 935 85
shot rules_min 0.8
xdotool windowsize "$main" 1250 900
shot rules 0.8
grep -o '"[a-z_]*\(seen\|acked\)": *[a-z]*' "$HOME/.tomewright/profiles/Ana.json" || true
cp "$WORK/program.log" "$OUT/program.log"
