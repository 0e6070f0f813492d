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
BUILD_DIR="${TW_BUILD_DIR:-build}"
BIN="${TW_BIN:-$BUILD_DIR/src/gui/tomewright}"
OUT="${1:-real_window_notes}"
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
profile = {"name": "Ana", "icon": "sulfur", "created": "2026-12-15T08:00:00", "notes": notes}
with open(sys.argv[1], "w") as f:
    json.dump(profile, f, indent=2)
EOF
chmod 600 "$HOME/.tomewright/profiles/Ana.json"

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
# Clicks at (x, y) inside the window `id` (no window manager: the window's
# own origin is added).
click_in() {
  local ox oy
  read -r ox oy < <(xdotool getwindowgeometry "$1" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
  xdotool mousemove $((ox + $2)) $((oy + $3)) click 1
}
# Sends WM_DELETE_WINDOW to a window, as a window manager's close box does.
close_window() {
  python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
dpy = x.XOpenDisplay(None)
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]
ev = Event()
ev.client.type = 33  # ClientMessage
ev.client.window = int(sys.argv[1])
ev.client.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
ev.client.format = 32
ev.client.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(dpy, ev.client.window, 0, 0, ctypes.byref(ev))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(dpy)
EOF
}

"$BIN" >"$WORK/program.log" 2>&1 &
PROGRAM=$!
PIDS+=($PROGRAM)
main=$(wait_window "Tomewright v1")
[ -n "$main" ] || { echo "no main window" >&2; exit 1; }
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
click_in "$main" "${NEW_NOTE_X:-330}" "${NEW_NOTE_Y:-150}"
shot new_note 0.5
xdotool type --delay 20 "Typed in the real window"
click_in "$main" "${BODY_X:-800}" "${BODY_Y:-400}"
xdotool type --delay 10 "Lantern oaths and river keeps."
click_in "$main" "${DOT_GOLD_X:-600}" "${DOT_GOLD_Y:-190}"
shot note_typed
# The 10,000-character note.
click_in "$main" "${FIRST_ROW_X:-400}" "${FIRST_ROW_Y:-185}"
shot long_note
# The right-to-left note.
click_in "$main" "${SECOND_ROW_X:-400}" "${SECOND_ROW_Y:-207}"
shot rtl_note

xdotool windowsize "$main" 1000 700
shot notes_min 1
click_in "$main" "${FIRST_ROW_X:-400}" "${FIRST_ROW_Y:-185}"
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
for _ in $(seq 1 50); do
  kill -0 "$PROGRAM" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$PROGRAM" 2>/dev/null; then shot still_open 0; echo "the window did not close" >&2; fi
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
