#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${TW_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
status=0
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" || status=1
  echo
done
exit $status
