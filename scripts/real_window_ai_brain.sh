#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) on a project of a few
# hundred entries that name each other and share keys, and drives the AI
# Brain tab with xdotool the way a user would: open the project (Ctrl+O), the
# tab from the palette (Ctrl+K), then each local analysis from its button,
# the relationship picture zoomed with the wheel and a click on one of its
# nodes. Writes a screenshot after each step.
#
# Usage: scripts/real_window_ai_brain.sh [FOLDER]   (default: real_window_ai_brain)
#   TW_BIN      the program to run (default: the build's tomewright)
#   TW_ENTRIES  entries in the generated project (default 300)
# Button positions (x y inside the window) can be given when the layout
# changes: AI_BRAIN_TAB, STATS_BUTTON, LINKS_BUTTON, CLUSTERS_BUTTON (on the
# page scrolled to its top) and MAP_BUTTON (scrolled to its end).
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ENTRIES="${TW_ENTRIES:-300}"
source scripts/real_window_lib.sh
rw_start real_window_ai_brain "${1:-}"
SHOT_NUMBERED=1
echo '{"startup_mode": "ephemeral"}' >"$HOME/.tomewright/settings.json"

# Names of one to three words, 3 to 8 keys from shared topics, content that
# mentions other entries by name.
PROJECT="$WORK/world.twproj"
python3 - "$PROJECT" "$ENTRIES" <<'EOF'
import json, random, sys
path, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
syll = ["ka", "ren", "dor", "vel", "ash", "mir", "tal", "os", "quin", "bra", "el", "thu", "sa", "gorn",
        "lie", "wyn", "ar", "ith", "zo", "mun", "bel", "cor", "dra", "fen"]
prose = ["the", "of", "and", "river", "ancient", "was", "city", "in", "sworn", "north", "against", "a",
         "keep", "storm", "to", "old", "crown", "where", "lantern", "café", "stood", "their", "beyond"]
word = lambda: "".join(rng.choice(syll) for _ in range(rng.randint(2, 3))).capitalize()
names = [" ".join(word() for _ in range(rng.randint(1, 3))) for _ in range(n)]
# A hub with a long name, mentioned often: its score bar must stay in line.
names[0] = "Archduchess Seraphine Valmont of the Northern Reaches"
topics = [word().lower() for _ in range(max(20, n // 8))]
entries = {}
for uid in range(n):
    text = []
    while len(" ".join(text)) < rng.randint(300, 1200):
        r = rng.random()
        text.append((names[0] if r < 0.02 else rng.choice(names)) if r < 0.06 else rng.choice(topics) if r < 0.12 else rng.choice(prose))
    entries[str(uid)] = {
        "uid": uid, "displayIndex": uid, "comment": names[uid],
        "key": [names[uid].lower()] + [rng.choice(topics[: max(3, int(len(topics) * rng.random()))])
                                       for _ in range(rng.randint(2, 7))],
        "content": " ".join(text) + ".",
        "_provenance": {"is_ai_generated": rng.random() < 0.25},
    }
with open(path, "w", encoding="utf-8") as f:
    json.dump({"version": 2, "entries": entries, "next_uid": n}, f, indent=1)
EOF

start_main_window
open_project "$PROJECT"
shot project_opened 2

# The tab's button in the tab row.
read -r bx by <<<"${AI_BRAIN_TAB:-948 85}"
click_in "$main" "$bx" "$by"
shot ai_brain_tab 1.5

# The relationship map first: it sits at the page's end, and results filled
# below a button never move it. Then the others from the bottom up.
xdotool mousemove 700 500
for _ in $(seq 1 80); do xdotool click 5; done
shot page_end 0.5
read -r mx my <<<"${MAP_BUTTON:-390 629}"
click_in "$main" "$mx" "$my"
shot relationship_map 3
for _ in $(seq 1 8); do xdotool click 5; done
shot relationship_picture 0.5
for _ in $(seq 1 80); do xdotool click 5; done
shot relationship_isolated 0.5

# Back to the top with the pointer on the scroll bar (over the picture the
# wheel zooms it).
xdotool mousemove 1215 345
for _ in $(seq 1 200); do xdotool click 4; done
shot page_top 0.5
read -r cx cy <<<"${CLUSTERS_BUTTON:-390 524}"
click_in "$main" "$cx" "$cy"
shot clusters_started 0.3
read -r lx ly <<<"${LINKS_BUTTON:-390 382}"
click_in "$main" "$lx" "$ly"
shot links_started 1.5
read -r sx sy <<<"${STATS_BUTTON:-390 226}"
click_in "$main" "$sx" "$sy"
shot stats 1.5
for _ in $(seq 1 7); do xdotool click 5; done
xdotool mousemove 1215 345
for _ in $(seq 1 7); do xdotool click 5; done
shot cross_references 0.5
for _ in $(seq 1 7); do xdotool click 5; done
shot clusters 0.5
for _ in $(seq 1 5); do xdotool click 5; done
shot cluster_members 0.5

close_window "$main"
wait_program_exit
cp "$WORK/program.log" "$OUT/program.log"
