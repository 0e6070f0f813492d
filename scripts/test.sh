#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test; then builds the core
# library, the CLI and the core tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer (./build-asan, or $TW_ASAN_BUILD_DIR) and runs the
# core tests there. TW_SKIP_ASAN=1 skips the second part.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${TW_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"

if [ "${TW_SKIP_ASAN:-0}" = 1 ]; then exit 0; fi
ASAN_DIR="${TW_ASAN_BUILD_DIR:-build-asan}"
GEN=()
if command -v ninja >/dev/null 2>&1; then GEN=(-G Ninja); fi
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$ASAN_DIR/CMakeCache.txt" ]; then
  # -O1 keeps the instrumented build quick to compile and still fast to run.
  cmake -S . -B "$ASAN_DIR" "${GEN[@]}" "${LAUNCHER[@]}" -DTW_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DTW_BUILD_GUI=OFF -DTW_BUILD_BENCH=OFF
fi
cmake --build "$ASAN_DIR" --parallel "$(nproc)"
ctest --test-dir "$ASAN_DIR" -L core --output-on-failure --parallel "$(nproc)"
