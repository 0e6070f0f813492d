#!/usr/bin/env bash
# Kills saves of the command line at random moments and checks what stays
# on disk: every project, export and archive readable, and, once a save
# after the kills has finished, no temporary or lock file left beside them.
#
#   scripts/kill-campaign.sh [SECONDS] [BUILD_DIR]     (default 60 s, ./build)
#
# Each round starts a few imports into one project and an export with its
# archive, kills them with SIGKILL after a random wait of 0-300 ms, and
# reads every file back. Prints the rounds, the kills and the faults found;
# exits non-zero on any fault.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TOTAL="${1:-60}"
BUILD_DIR="${2:-build}"
CLI="$PWD/$BUILD_DIR/src/cli/tomewright-cli"
[ -x "$CLI" ] || { echo "no $CLI: build first" >&2; exit 2; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# Lorebooks of 400 entries with long contents, so a save takes long enough
# to be killed in the middle.
python3 - <<'PY'
import json
for b in range(6):
    entries = {str(i): {"uid": i, "key": [f"b{b}e{i}"], "comment": f"Book {b} entry {i}",
                        "content": (f"Entry {i} of book {b}. " * 60)} for i in range(400)}
    json.dump({"entries": entries}, open(f"lore{b}.json", "w"))
PY

rounds=0 kills=0 faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }
check_readable() {
  local f
  for f in p.twproj out.json tws_archives/*; do
    [ -e "$f" ] || continue
    case "$f" in
      *.twproj) "$CLI" project info "$f" >/dev/null 2>&1 || fault "$f unreadable" ;;
      *) python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$f" 2>/dev/null || fault "$f unreadable" ;;
    esac
  done
}

end=$((SECONDS + SECONDS_TOTAL))
while [ "$SECONDS" -lt "$end" ]; do
  rounds=$((rounds + 1))
  pids=()
  for b in 0 1 2; do
    "$CLI" import "lore$(( (rounds + b) % 6 )).json" --into p.twproj --on-existing add >/dev/null 2>&1 &
    pids+=($!)
  done
  if [ -e p.twproj ]; then
    "$CLI" export p.twproj --format JSON -o out.json >/dev/null 2>&1 &
    pids+=($!)
  fi
  sleep "0.$(printf '%03d' $((RANDOM % 300)))"
  for pid in "${pids[@]}"; do
    if kill -9 "$pid" 2>/dev/null; then kills=$((kills + 1)); fi
  done
  wait 2>/dev/null || true
  check_readable
done

# One save that runs to its end takes what the killed ones left.
"$CLI" import lore0.json --into p.twproj --on-existing add >/dev/null 2>&1 || fault "the last import failed"
"$CLI" export p.twproj --format JSON -o out.json >/dev/null 2>&1 || fault "the last export failed"
check_readable
debris="$(find . -name '.*.tmp-*' -o -name '.*.lock' | sort)"
if [ -n "$debris" ]; then
  while IFS= read -r d; do fault "left behind: $d"; done <<< "$debris"
fi
echo "rounds: $rounds  kills: $kills  faults: $faults"
[ "$faults" -eq 0 ]
