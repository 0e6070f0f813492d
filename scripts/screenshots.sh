#!/usr/bin/env bash
# Writes PNG screenshots of the launcher, the main window and every tab.
# Usage: scripts/screenshots.sh [FOLDER]   (default: screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${TW_BUILD_DIR:-build}"
OUT="${1:-screenshots}"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/tests/tw_screenshots" "$OUT"
