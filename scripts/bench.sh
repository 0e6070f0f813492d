#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${TW_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
# The start-up benchmark also times the program on an X server: a private
# Xvfb when none is given.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  Xvfb -displayfd 8 -screen 0 1600x1000x24 -nolisten tcp 8>/tmp/tw-bench-xvfb.$$ >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null || true; rm -f /tmp/tw-bench-xvfb.$$' EXIT
  for _ in $(seq 50); do [ -s /tmp/tw-bench-xvfb.$$ ] && break; sleep 0.1; done
  if [ -s /tmp/tw-bench-xvfb.$$ ]; then export DISPLAY=":$(head -n1 /tmp/tw-bench-xvfb.$$)"; fi
fi
status=0
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" || status=1
  echo
done
exit $status
