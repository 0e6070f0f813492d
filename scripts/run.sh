#!/usr/bin/env bash
# Installs what is needed, builds, and starts Tomewright.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${TW_BUILD_DIR:-build}"
exec "$BUILD_DIR/src/gui/tomewright" "$@"
