#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) and imports a lorebook of
# 10,000 entries through the Import tab's "📚 Lorebook" button, shows the
# Editor tab's list, then loads a 5 MB EPUB in the Treatise tab. Writes a
# screenshot after each step.
#
# Usage: scripts/real_window_import.sh [FOLDER]   (default: real_window_import)
#   TW_BIN      the program to run (default: the build's tomewright)
#   TW_ENTRIES  entries in the generated lorebook (default 10000)
#   TW_POINTS   a file of "name x y" lines (window coordinates) replacing the
#               defaults below, which fit a 1250 x 900 window
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ENTRIES="${TW_ENTRIES:-10000}"
source scripts/real_window_lib.sh
rw_start real_window_import "${1:-}"
SHOT_NUMBERED=1
echo '{"startup_mode": "ephemeral"}' >"$HOME/.tomewright/settings.json"

# A world file (an entries map) of realistic entries, and an EPUB of about
# 5 MB of prose in 50 chapters.
WORLD="$WORK/world.json"
BOOK="$WORK/book.epub"
python3 - "$WORLD" "$BOOK" "$ENTRIES" <<'PYEOF'
import json, random, sys, zipfile
sys.path.insert(0, "scripts/fixtures")
from make_big_project import WORDS as words, prose as prose_from
world, book, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(1)
prose = lambda size: prose_from(rng, size)
entries = {}
for uid in range(n):
    entries[str(uid)] = {
        "uid": uid, "key": [rng.choice(words) for _ in range(rng.randint(3, 8))], "keysecondary": [],
        "comment": rng.choice(words).capitalize() + " " + rng.choice(words) + " " + str(uid),
        "content": prose(rng.randint(1024, 4096)), "constant": False, "selective": True, "order": 100,
        "position": 0, "disable": rng.random() < 0.05, "displayIndex": uid,
    }
with open(world, "w", encoding="utf-8") as f:
    json.dump({"entries": entries}, f, indent=2, ensure_ascii=False)
with zipfile.ZipFile(book, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
    for i in range(50):
        body = "".join("<p>%s</p>" % prose(800) for _ in range(130))
        z.writestr("OEBPS/ch%d.xhtml" % i,
                   "<html><body><h1>Chapter %d</h1>%s</body></html>" % (i + 1, body))
PYEOF
echo "world file: $(du -h "$WORLD" | cut -f1), $ENTRIES entries; book: $(du -h "$BOOK" | cut -f1)"

declare -A P=([lorebook]="737 175" [editor_tab]="423 85" [treatise_tab]="683 85" [treatise_load]="411 244")
if [ -n "${TW_POINTS:-}" ] && [ -f "$TW_POINTS" ]; then
  while read -r k x y; do P[$k]="$x $y"; done <"$TW_POINTS"
fi

start_main_window
xdotool mousemove 600 880 click 1

# A tab by the command palette.
go_tab() {
  xdotool key ctrl+k
  sleep 0.5
  xdotool type --delay 30 "$1"
  sleep 0.3
  xdotool key Return
  sleep 1
}

go_tab "import"
shot import_tab
read -r x y <<<"${P[lorebook]}"
click_in "$main" "$x" "$y"
answer_file_dialog "Load lorebook" "$WORLD"
shot lorebook_importing 0.2
shot lorebook_imported 3
# After the file dialog the tabs are clicked: without a window manager the
# keyboard does not come back to the main window.
read -r x y <<<"${P[editor_tab]}"
click_in "$main" "$x" "$y"
shot editor_list 1

read -r x y <<<"${P[treatise_tab]}"
click_in "$main" "$x" "$y"
shot treatise_tab
read -r x y <<<"${P[treatise_load]}"
click_in "$main" "$x" "$y"
answer_file_dialog "Load Source Material" "$BOOK"
shot book_loading 0.2
shot book_loaded 4
