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
BUILD_DIR="${TW_BUILD_DIR:-build}"
BIN="${TW_BIN:-$BUILD_DIR/src/gui/tomewright}"
OUT="${1:-real_window_help}"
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
echo '{"name": "Ana", "icon": "sulfur", "created": "2026-12-15T08:00:00"}' >"$HOME/.tomewright/profiles/Ana.json"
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
read -r hx hy < <(xdotool getwindowgeometry "$help" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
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
read -r mx my < <(xdotool getwindowgeometry "$main" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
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
for _ in $(seq 1 50); do
  kill -0 "$PROGRAM" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$PROGRAM" 2>/dev/null; then shot still_open 0; echo "the window did not close" >&2; fi
cp "$WORK/program.log" "$OUT/program.log"
