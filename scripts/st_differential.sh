#!/usr/bin/env bash
# Compares the lore simulator with SillyTavern's own World Info engine on N
# random worlds and chats (probability 100, no budget) and prints how many
# give the same activation list, order included, and every case that does not.
#
#   scripts/st_differential.sh N [--seed S] [--jobs J] [--keep DIR]
#   scripts/st_differential.sh --record FIXTURE   (records SillyTavern's answers
#                                                  into a fixture of case tables)
#
# Needs the SillyTavern activation harness (its st_activate.sh) in
# $ST_HARNESS_SRC (default ../shared/st-harness beside the checkout) and
# SillyTavern installed by that harness's setup.sh; skips with a message when
# either is missing (this script never installs anything). Uses the build in
# $TW_BUILD_DIR (default ./build).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
HARNESS="${ST_HARNESS_SRC:-$(cd .. && pwd)/shared/st-harness}"
CLI="${TW_BUILD_DIR:-build}/src/cli/tomewright-cli"
if [ ! -x "$HARNESS/st_activate.sh" ]; then
    echo "SKIPPED: no SillyTavern activation harness at $HARNESS (set ST_HARNESS_SRC)"
    exit 0
fi
# shellcheck disable=SC1091
source "$HARNESS/st_lib.sh"
if ! st_check_installed 2>/dev/null; then
    echo "SKIPPED: SillyTavern is not installed; run $HARNESS/setup.sh first"
    exit 0
fi
[ -x "$CLI" ] || { echo "no $CLI: build first (scripts/build.sh)" >&2; exit 2; }

# One server of our own for all the cases.
RUN=$(st_new_run_dir)
PORT=$(st_free_port)
ST_PID=""
cleanup() {
    st_stop_server "$ST_PID"
    rm -rf "$RUN"
}
trap cleanup EXIT
st_start_server "$RUN/data" "$PORT" "$RUN/server.log"
export ST_URL="http://127.0.0.1:$PORT"
python3 scripts/st_differential.py --cli "$CLI" --activate "$HARNESS/st_activate.sh" "$@"
