#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) and changes the accent the
# way a user does: the User tab's colour groups and swatches. Writes a
# screenshot of the User tab after each pick and of other tabs (settings
# column, check boxes, lists and scroll bars) in the last accent, then goes
# back to the first accent.
#
# Usage: scripts/real_window_accent.sh [FOLDER]   (default: real_window_accent)
#   TW_BIN      the program to run (default: the build's tomewright)
#   SWATCHES    "name group_x group_y swatch_x swatch_y" per pick, in window
#               coordinates; WHEEL_STEPS scrolls the User tab to its swatches
#   PICK_DELAY  seconds from a pick to its screenshot (default 1)
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real_window_lib.sh
rw_start real_window_accent "${1:-}"
SHOT_NUMBERED=1
mkdir -p "$HOME/.tomewright/profiles"
# Straight to the main window: a remembered persistent start under "Ana".
echo '{"startup_mode": "persistent", "last_profile": "Ana", "tutorial_never_show": true}' \
  >"$HOME/.tomewright/settings.json"
echo '{"name": "Ana", "icon": "sulfur", "created": "2026-12-15T08:00:00", "dev_note_seen": true,
  "disclaimer_acked": true}' >"$HOME/.tomewright/profiles/Ana.json"
chmod 600 "$HOME/.tomewright/profiles/Ana.json"

start_program
wait_main_window
xdotool windowfocus --sync "$main" 2>/dev/null || true
shot main_window 1.5

goto() {
  xdotool key ctrl+k
  sleep 0.4
  xdotool type --delay 30 "$1"
  xdotool key Return
  sleep 0.8
}

goto "user settings"
# Down to Theme Colors: the wheel over the page.
read -r ox oy <<<"$(window_origin "$main")"
xdotool mousemove $((ox + 1000)) $((oy + 500)) click --repeat "${WHEEL_STEPS:-9}" --delay 30 5
shot user_tab 1
# Group tab, then swatch, in window coordinates.
while read -r name gx gy sx sy; do
  [ -n "$name" ] || continue
  click_in "$main" "$gx" "$gy"
  sleep 0.4
  click_in "$main" "$sx" "$sy"
  shot "user_$name" "${PICK_DELAY:-1}"
done <<<"${SWATCHES:-$'nature 456 222 455 280\nwarm 335 222 455 280\ncool 394 222 455 280'}"

for tab in "advanced tools" "editor" "notes" "export"; do
  goto "$tab"
  shot "tab_${tab// /_}" 0.8
done
goto "user settings"
shot user_back 0.8
