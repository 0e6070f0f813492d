#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) under a profile whose notes
# hold hostile text (a 10,000-character title, right-to-left marks, joined
# emoji) and drives it with xdotool the way a user would: Ctrl+K, typing in
# the palette, Enter to the Notes tab, a new note typed with a colour label,
# the long notes at the full and the minimum window size, focus mode (F11,
# Escape). Writes a screenshot after each step, then closes the window and
# checks that the typed note is in the profile file.
#
# Usage: scripts/real_window_notes.sh [FOLDER]   (default: real_window_notes)
#   TW_BIN      the program to run (default: the build's tomewright)
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real_window_lib.sh
rw_start real_window_notes "${1:-}"
SHOT_NUMBERED=1
mkdir -p "$HOME/.tomewright/profiles"
# Straight to the main window: a remembered persistent start under "Ana".
echo '{"startup_mode": "persistent", "last_profile": "Ana", "tutorial_never_show": true}' \
  >"$HOME/.tomewright/settings.json"
python3 - "$HOME/.tomewright/profiles/Ana.json" <<'EOF'
import json, sys
notes = [
    {"title": "Dragonlord" * 1000, "body": "word " * 2000, "color": "Red", "created": "2026-12-15T08:30:00"},
    {"title": "\u202eevil\u202c \u05e9\u05dc\u05d5\u05dd \u200f", "body": "\u202e reversed? \u05d0\u05d1 and after",
     "color": "Blue", "created": "2026-12-15T08:31:00"},
    {"title": "\U0001F469\u200d\U0001F469\u200d\U0001F467\u200d\U0001F466 family \U0001F3F3\ufe0f\u200d\U0001F308",
     "body": "\U0001F9D9\U0001F3FD\u200d\u2640\ufe0f wizard", "color": "Green", "created": "2026-12-15T08:32:00"},
    {"title": "Plain plans", "body": "The river keep.", "color": "None", "created": "2026-12-15T08:33:00"},
]
profile = {"name": "Ana", "icon": "sulfur", "created": "2026-12-15T08:00:00", "notes": notes,
           "dev_note_seen": True, "disclaimer_acked": True}
with open(sys.argv[1], "w") as f:
    json.dump(profile, f, indent=2)
EOF
chmod 600 "$HOME/.tomewright/profiles/Ana.json"

start_program
wait_main_window
xdotool windowfocus --sync "$main" 2>/dev/null || true
shot main_window 1.5

# The palette: open, filter, Enter.
xdotool key ctrl+k
shot palette_open
xdotool type --delay 40 "note"
shot palette_filtered
xdotool key Down Up Return
shot notes_tab 1

# A new note: the button, a title typed over the selected one, a body, a label.
click_in "$main" "${NEW_NOTE_X:-343}" "${NEW_NOTE_Y:-176}"
shot new_note 0.5
xdotool type --delay 20 "Typed in the real window"
click_in "$main" "${BODY_X:-864}" "${BODY_Y:-461}"
xdotool type --delay 10 "Lantern oaths and river keeps."
click_in "$main" "${DOT_GOLD_X:-596}" "${DOT_GOLD_Y:-212}"
shot note_typed
# The 10,000-character note.
click_in "$main" "${FIRST_ROW_X:-386}" "${FIRST_ROW_Y:-204}"
shot long_note
# The right-to-left note.
click_in "$main" "${SECOND_ROW_X:-346}" "${SECOND_ROW_Y:-226}"
shot rtl_note

xdotool windowsize "$main" 1000 700
shot notes_min 1
click_in "$main" "${FIRST_ROW_X:-386}" "${FIRST_ROW_Y:-204}"
shot long_note_min
xdotool key ctrl+k
shot palette_min
xdotool key Escape
xdotool windowsize "$main" 1250 900
sleep 0.5

# Focus mode: F11 in, a shortcut of the bar, Escape out.
xdotool key F11
shot focus_mode 0.8
xdotool key Escape
shot focus_left

close_window "$main"
wait_program_exit
if grep -qs "Typed in the real window" "$HOME/.tomewright/profiles/Ana.json"; then
  echo "profile on disk holds the typed note"
else
  echo "profile on disk does NOT hold the typed note" >&2
fi
python3 - "$HOME/.tomewright/profiles/Ana.json" <<'EOF'
import json, sys
notes = json.load(open(sys.argv[1]))["notes"]
print("notes in the profile:", len(notes))
print("long title kept:", notes[0]["title"] == "Dragonlord" * 1000)
for n in notes[3:]:
    print("  ", n["color"], repr(n["title"][:40]), repr(n["body"][:40]))
EOF
cp "$WORK/program.log" "$OUT/program.log"
