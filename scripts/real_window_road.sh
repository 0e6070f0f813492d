#!/usr/bin/env bash
# Runs the real program in a real X window (Xvfb) along the whole road a new
# user takes, driven with xdotool by mouse where a user clicks and by
# keyboard where a user types: the launcher (persistent mode, a new
# profile), the AI provider set to a local server in the settings column
# (scripts/local_ai_server.py) and tested, a category of a local wiki
# (scripts/local_wiki_server.py) discovered and crawled into the editor, AI
# Summarize All, the project saved (Ctrl+S), the window closed; a second
# start that opens the project (Ctrl+O), crawls the same pages again (and
# then every page of the category) answering the question with its default,
# exports the lorebook as SillyTavern JSON and imports that file again.
# Writes a numbered screenshot after every step, and at the end the counts
# read from the files the program wrote; exits 1 when they are not right.
#
# Usage: scripts/real_window_road.sh [FOLDER]   (default: real_window_road)
#   TW_BIN      the program to run (default: the build's tomewright)
#   TW_AI_DELAY seconds the local AI server waits before each answer (1.5)
#   TW_POINTS   a file of "name x y" lines replacing the points below (inside
#               the main window at 1250 x 900, or inside the dialog named)
# Needs the "dev" package group of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real_window_lib.sh
rw_start real_window_road "${1:-}"
SHOT_NUMBERED=1
PROFILE=Mara
PROJECT="$HOME/greycoast.twproj"
EXPORT="$HOME/greycoast.json"
KEY=sk-local-road-0123456789
MODEL=local-lore-1

python3 scripts/local_wiki_server.py --page-delay 0.25 >"$WORK/wiki.txt" 2>"$WORK/wiki.log" &
PIDS+=($!)
python3 scripts/local_ai_server.py --delay "${TW_AI_DELAY:-1.5}" >"$WORK/ai.txt" 2>"$WORK/ai.log" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/wiki.txt" ] && [ -s "$WORK/ai.txt" ] && break; sleep 0.1; done
WIKI="$(head -1 "$WORK/wiki.txt")"
AI="$(head -1 "$WORK/ai.txt")"
echo "local wiki at $WIKI, local AI server at $AI"

# Points: the launcher's (inside its 600 x 560 dialog), the tutorial
# prompt's and the post-crawl reminder's (inside theirs), the rest inside the
# main window at 1250 x 900. The settings column moves down one line once a
# key is typed (the line saying where the key is kept), so the model, base
# address and Test points are those of the moved column.
declare -A P=(
  [launch_persistent]="439 183" [launch_name]="222 373" [launch_create]="367 373" [launch_continue]="502 521"
  [welcome_no]="238 207" [reminder_review]="426 382"
  [provider]="134 182" [provider_custom]="121 393" [key]="123 237" [model]="134 328" [base_url]="134 386"
  [test]="211 523" [api_logs]="134 562"
  [discover_tab]="323 85" [editor_tab]="414 85" [import_tab]="591 85" [export_tab]="857 85"
  [address]="691 198" [discover]="1161 198" [all]="484 264" [tick_broken_lamp]="310 343"
  [tick_tiny_stub]="310 506" [crawl]="983 680"
  [summarize_all]="517 655" [row_captain]="403 211"
  [export_scroll]="1231 400" [export_file]="1146 682" [lorebook]="737 175"
)
if [ -n "${TW_POINTS:-}" ] && [ -f "$TW_POINTS" ]; then
  while read -r k x y; do P[$k]="$x $y"; done <"$TW_POINTS"
fi
# click NAME [WINDOW]: a click at point NAME inside WINDOW (the main window
# unless given).
click() {
  local x y
  read -r x y <<<"${P[$1]}"
  click_in "${2:-$main}" "$x" "$y"
}
# snap NAME [DELAY]: the pointer off the window first, so that no tooltip
# covers the status bar, then a screenshot.
snap() {
  xdotool mousemove 1590 990
  shot "$@"
}
# Waits for the window titled TITLE (a regular expression) and keeps its id
# in $dialog; a screenshot and an error when it does not come.
expect_window() {
  dialog=$(wait_window "$1" || true)
  [ -n "$dialog" ] || { echo "no window \"$1\"" >&2; snap "no_window" 0; exit 1; }
}
# Summarization requests the local AI server has answered so far.
summaries() { grep -c '"title": "' "$WORK/ai.log" || true; }
wait_summaries() {
  local _
  for _ in $(seq 1 600); do [ "$(summaries)" -ge "$1" ] && return 0; sleep 0.1; done
  echo "only $(summaries) of $1 summaries came" >&2
}
# Closes the main window as a window manager's close box does and waits for
# the process to end; says how long that took and with which status.
close_and_wait() {
  local start status=0 _
  start=$(date +%s%N)
  close_window "$main"
  for _ in $(seq 1 200); do
    kill -0 "$PROGRAM" 2>/dev/null || break
    if [ -n "$(xdotool search --onlyvisible --name '^Unsaved Changes$' 2>/dev/null | head -1)" ]; then
      snap unsaved_question 0.3
      echo "the program asked about unsaved changes" >&2
      exit 1
    fi
    sleep 0.05
  done
  if kill -0 "$PROGRAM" 2>/dev/null; then
    snap still_open 0
    echo "the program did not end within 10 s of its window's close" >&2
    exit 1
  fi
  wait "$PROGRAM" || status=$?
  echo "program ended $((($(date +%s%N) - start) / 1000000)) ms after the close, status $status"
}
# The launcher: persistent mode, then the profile (created when NEW is 1),
# Continue; the main window is kept in $main.
launch() {
  start_program
  expect_window "^Tomewright - Welcome$"
  local launcher="$dialog"
  sleep 0.5
  snap launcher 0.3
  click launch_persistent "$launcher"
  if [ "$1" = 1 ]; then
    click launch_name "$launcher"
    xdotool type --delay 20 "$PROFILE"
    click launch_create "$launcher"
  fi
  snap launcher_profile
  click launch_continue "$launcher"
  expect_window "^Tomewright v1"
  main="$dialog"
  xdotool windowsize "$main" 1250 900
  xdotool windowmove "$main" 0 0
  # The tutorial prompt comes half a second after the window, until it was
  # answered "No thanks" once.
  dialog=$(timeout 3 xdotool search --sync --onlyvisible --name "^Welcome!$" 2>/dev/null | head -1 || true)
  if [ -n "$dialog" ]; then
    snap tutorial_prompt 0.3
    click welcome_no "$dialog"
  fi
}

# --- First start: a new profile ----------------------------------------------
launch 1
# A new profile: the author's note, then the disclaimer, answered by their
# buttons (centred at the bottom, the agreement box just above).
expect_window "^A Note from the Author$"
snap authors_note 0.3
click_in "$dialog" 330 506
expect_window "^Before You Begin$"
snap disclaimer 0.3
click_in "$dialog" 330 466
snap disclaimer_agreed 0.3
click_in "$dialog" 330 506
snap main_window 0.5

# The AI provider: the custom row of the Provider box, key, model, address, Test.
click provider
snap provider_list 0.5
click provider_custom
sleep 0.5
click key
xdotool type --delay 10 "$KEY"
# The profile is written 1.5 s after the last keystroke; then a line under
# the key says where it is kept and the fields below move down.
snap key_typed 2
click model
xdotool type --delay 10 "$MODEL"
click base_url
xdotool type --delay 10 "$AI"
click test
snap connection_test 2.5

# Discover the category; untick two pages; crawl the rest.
click address
xdotool type --delay 5 "$WIKI/wiki/Category:Greycoast"
click discover
snap discovered 3
click tick_broken_lamp
click tick_tiny_stub
snap ticked 0.5
click crawl
snap crawling 3
expect_window "^Crawl Complete!$"
snap crawl_complete 0.5
click reminder_review "$dialog"
snap editor_after_crawl 1.5

# AI Summarize All: the question, then the rows as they change.
click summarize_all
expect_window "AI Summarize All Selected$"
snap summarize_question 0.5
# Yes: the first of the two buttons at the box's bottom right.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
click_in "$dialog" $((WIDTH - 138)) $((HEIGHT - 25))
batch_start=$(date +%s%N)
wait_summaries 4
snap summarizing_midway 0.2
wait_summaries 9
echo "9 summaries answered $((($(date +%s%N) - batch_start) / 1000000)) ms after Yes"
snap summarized 1.5
click row_captain
snap summarized_entry 1
# The API log window lists the requests.
click api_logs
expect_window "^API Logs$"
snap api_logs 1
close_window "$dialog"
sleep 0.5
# Without a window manager the keyboard stays with the closed window: a
# click on a row gives it back to the main window.
click row_captain

# Save with Ctrl+S into the file dialog; then close the window.
xdotool key ctrl+s
answer_file_dialog "Save Project" "$PROJECT"
snap saved 1.5
echo "window title after the save: $(xdotool getwindowname "$main")"
# The names of the entries the saved file marks as the AI's.
python3 - "$PROJECT" >"$WORK/marked.txt" <<'EOF'
import json, sys
for e in json.load(open(sys.argv[1], encoding="utf-8"))["entries"].values():
    if (e.get("_provenance") or {}).get("is_ai_generated"):
        print(e.get("comment", ""))
EOF
echo "saved project: $(wc -l <"$WORK/marked.txt") entries marked as the AI's"
# There is no Ctrl+Q: the close box (WM_DELETE_WINDOW) ends the program.
xdotool key ctrl+q
snap ctrl_q 1
if kill -0 "$PROGRAM" 2>/dev/null; then close_and_wait; else echo "Ctrl+Q ended the program"; fi
snap closed 0.3

# --- Second start ------------------------------------------------------------
launch 0
snap second_start 1
open_project "$PROJECT"
snap project_opened 2
echo "window title after the open: $(xdotool getwindowname "$main")"
click editor_tab
snap reopened_editor 1
click row_captain
snap reopened_entry 1

# The same pages again: the question's default (Enter) skips them.
click discover_tab
click address
xdotool type --delay 5 "$WIKI/wiki/Category:Greycoast"
xdotool key Return
sleep 3
click tick_broken_lamp
click tick_tiny_stub
snap same_pages_ticked 0.5
click crawl
expect_window "^Already in the Lorebook$"
snap recrawl_question 0.5
xdotool key Return
snap recrawl_skipped 1.5
# Every page of the category: the two left out before are new.
click all
click crawl
expect_window "^Already in the Lorebook$"
snap recrawl_all_question 0.5
xdotool key Return
# Of the two new pages one fails and one is too short: nothing is added, so
# the status says so and no "Crawl Complete!" reminder comes.
snap recrawl_all_nothing_added 3
if xdotool search --name "^Crawl Complete!$" >/dev/null 2>&1; then
  echo "FAULT: a crawl that added nothing showed the reminder" >&2
  exit 1
fi
click editor_tab
snap recrawl_all_editor 1.5

# Export as SillyTavern JSON (the tab's defaults: JSON, SillyTavern V2) from
# the View & Export tab; the path typed over the name the file dialog offers.
click export_tab
snap export_tab 1.5
read -r x y <<<"${P[export_scroll]}"
xdotool mousemove "$x" "$y"
for _ in $(seq 1 15); do xdotool click 5; done
snap export_settings 0.5
click export_file
expect_window "^Export Lorebook$"
snap export_dialog 0.5
xdotool key ctrl+a
xdotool type --delay 10 "$EXPORT"
xdotool key Return
snap exported 1.5

# Import that file again; the question's default (Enter) skips the entries
# already there.
click import_tab
snap import_tab 1
click lorebook
answer_file_dialog "Load lorebook" "$EXPORT"
expect_window "^Already in the Lorebook$"
snap import_question 0.5
xdotool key Return
snap imported 1.5
click editor_tab
snap final_editor 1
# Saved once more (the project has its file: no dialog) to count what is in it.
xdotool key ctrl+s
snap final_saved 1
close_and_wait

# --- What the files say -----------------------------------------------------
cp "$WORK/program.log" "$OUT/program.log"
cp "$WORK/ai.log" "$OUT/ai_requests.log"
cp "$EXPORT" "$OUT/greycoast_export.json"
echo "AI requests: $(wc -l <"$WORK/ai.log") ($(summaries) summaries)"
python3 - "$PROJECT" "$EXPORT" "$HOME/.tomewright/profiles/$PROFILE.json" "$WORK/marked.txt" <<'EOF'
import json, sys
project, export, profile = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:4])
first_marked = set(open(sys.argv[4], encoding="utf-8").read().splitlines())
entries = list(project["entries"].values())
names = sorted(e.get("comment", "") for e in entries)
marked = [e for e in entries if (e.get("_provenance") or {}).get("is_ai_generated")]
print("project:", len(entries), "entries,", len(marked), "marked as the AI's (models:",
      ", ".join(sorted({str(e["_provenance"].get("ai_model")) for e in marked})) + "):", ", ".join(names))
print("export:", len(export["entries"]), "entries")
print("profile: provider", repr(profile.get("provider")), "base URL", profile.get("base_urls"),
      "model", profile.get("models"))
if len(set(names)) != len(names):
    print("DUPLICATE entries in the project", file=sys.stderr)
    sys.exit(1)
if len(entries) != len(export["entries"]):
    print("the import changed the entry count", file=sys.stderr)
    sys.exit(1)
lost = first_marked - {e.get("comment", "") for e in marked}
if lost:
    print("no longer marked as the AI's:", ", ".join(sorted(lost)), file=sys.stderr)
    sys.exit(1)
EOF
echo "screenshots in $OUT"
