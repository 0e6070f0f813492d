# Shared part of the real-window scripts (scripts/real_window*.sh): sourced,
# not run. After `rw_start DEFAULT_FOLDER [FOLDER]` the caller has
#   BIN    the program (TW_BIN, else the build's tomewright; TW_BUILD_DIR)
#   OUT    the absolute screenshot folder (FOLDER, else DEFAULT_FOLDER)
#   WORK   a temporary folder removed at exit, with HOME=$WORK/home
#   PIDS   processes killed at exit (append background helpers to it)
# and a private Xvfb display (or $DISPLAY when set and TW_XVFB=0).
# Needs the "dev" package group of scripts/install-deps.sh.

rw_start() {
  BUILD_DIR="${TW_BUILD_DIR:-build}"
  BIN="${TW_BIN:-$BUILD_DIR/src/gui/tomewright}"
  OUT="${2:-$1}"
  mkdir -p "$OUT"
  OUT="$(cd "$OUT" && pwd)"

  local tool
  for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh dev" >&2; exit 2; }
  done

  WORK="$(mktemp -d)"
  PIDS=()
  trap _rw_cleanup EXIT
  trap "exit 1" INT TERM

  if [ -z "${DISPLAY:-}" ] || [ "${TW_XVFB:-1}" = 1 ]; then
    # Xvfb picks a free display number and writes it to the pipe.
    exec 9<> <(:)
    Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    PIDS+=($!)
    local num
    read -r -t 10 num <&9 || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$num"
  fi
  unset QT_QPA_PLATFORM
  export HOME="$WORK/home"
  mkdir -p "$HOME/.tomewright"
}

_rw_cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}

# big_project KIND: a project of $ENTRIES realistic entries in PROJECT
# ($WORK/big.twproj), written by scripts/fixtures/make_big_project.py for KIND
# (editor or view).
big_project() {
  PROJECT="$WORK/big.twproj"
  python3 scripts/fixtures/make_big_project.py "$PROJECT" "$ENTRIES" "$1"
  echo "project: $(du -h "$PROJECT" | cut -f1), $ENTRIES entries"
}

# shot NAME [DELAY]: waits DELAY seconds (SHOT_DELAY, default 0.8) and writes
# the whole screen to $OUT/NAME.png, or to $OUT/NN_NAME.png in step order
# when SHOT_NUMBERED=1.
SHOT_STEP=0
shot() {
  sleep "${2:-${SHOT_DELAY:-0.8}}"
  local name="$1"
  if [ "${SHOT_NUMBERED:-0}" = 1 ]; then
    SHOT_STEP=$((SHOT_STEP + 1))
    name=$(printf '%02d_%s' "$SHOT_STEP" "$1")
  fi
  import -window root "$OUT/$name.png"
  echo "wrote $OUT/$name.png"
}

# Starts the program in the background (its output in $WORK/program.log);
# its process id is in PROGRAM.
start_program() {
  "$BIN" "$@" >"$WORK/program.log" 2>&1 &
  PROGRAM=$!
  PIDS+=("$PROGRAM")
}

# Waits up to 5 seconds for the program to exit after its window was closed;
# takes a screenshot and complains when it did not.
wait_program_exit() {
  local _
  for _ in $(seq 1 50); do
    kill -0 "$PROGRAM" 2>/dev/null || return 0
    sleep 0.1
  done
  shot still_open 0
  echo "the window did not close" >&2
}

# The first visible window whose title matches, waiting up to 20 seconds.
wait_window() {
  timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -1
}

# Position of the window `id` on the screen: "x y".
window_origin() {
  xdotool getwindowgeometry "$1" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }'
}

# Clicks at (x, y) inside the window `id` (no window manager: the window's
# own origin is added).
click_in() {
  local ox oy
  read -r ox oy <<<"$(window_origin "$1")"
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

# Closes the start-up prompts that may come up over the main window: the
# tutorial prompt by its close box; the author's note and the disclaimer
# (both 660 x 540, closed only by their buttons, centred at the bottom, the
# disclaimer's agreement box just above its button) the way a user answers
# them. Waits up to three seconds for the note.
dismiss_start_prompts() {
  local w i
  if w=$(xdotool search --onlyvisible --name "^Welcome!$" | head -1) && [ -n "$w" ]; then
    close_window "$w"
    sleep 0.5
  fi
  for i in $(seq 1 15); do
    w=$(xdotool search --onlyvisible --name "^(A Note from the Author|Before You Begin)$" | head -1) || true
    [ -n "$w" ] && break
    sleep 0.2
  done
  if w=$(xdotool search --onlyvisible --name "^A Note from the Author$" | head -1) && [ -n "$w" ]; then
    click_in "$w" 330 506
    sleep 0.5
  fi
  if w=$(xdotool search --onlyvisible --name "^Before You Begin$" | head -1) && [ -n "$w" ]; then
    click_in "$w" 330 466
    sleep 0.2
    click_in "$w" 330 506
    sleep 0.5
  fi
}

# Waits for the program's main window and keeps its id in $main.
wait_main_window() {
  main=$(wait_window "Tomewright v1")
  [ -n "$main" ] || { echo "no main window" >&2; exit 1; }
}

# Starts the program, waits for its main window ($main), closes the start-up
# prompts and puts the window at the screen's corner at 1250 x 900; then
# waits SETTLE seconds (default 0.5).
start_main_window() {
  start_program
  wait_main_window
  sleep 1.5
  dismiss_start_prompts
  xdotool windowsize "$main" 1250 900
  xdotool windowmove "$main" 0 0
  sleep "${1:-0.5}"
}

# Opens the project file PATH with Ctrl+O, typed into the file dialog's name
# field. There is no window manager: a click first gives the main window the
# keyboard.
open_project() {
  xdotool mousemove 600 880 click 1
  sleep 0.3
  xdotool key ctrl+o
  answer_file_dialog "Open Project" "$1"
}

# Waits for the file dialog titled TITLE and answers it with PATH typed into
# its name field.
answer_file_dialog() {
  local dialog
  dialog=$(wait_window "$1" || true)
  [ -n "$dialog" ] || { echo "no $1 dialog" >&2; shot no_dialog 0; exit 1; }
  sleep 0.5
  xdotool type --delay 5 "$2"
  xdotool key Return
}
