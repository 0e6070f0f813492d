#!/usr/bin/env bash
# Configures (the first time) and builds everything into a build folder.
#
#   scripts/build.sh                        into ./build, or $TW_BUILD_DIR
#   scripts/build.sh DIR [CMAKE_ARGS...]    into DIR, with extra CMake arguments
#
# TW_BUILD_TARGET names one target to build instead of everything.
# Uses Ninja and ccache when they are installed; the build type is
# RelWithDebInfo unless CMAKE_ARGS say otherwise. CMAKE_ARGS given for a
# folder that is already configured are applied to it again.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${TW_BUILD_DIR:-build}}"
if [ $# -gt 0 ]; then shift; fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  GEN=()
  if command -v ninja >/dev/null 2>&1; then GEN=(-G Ninja); fi
  LAUNCHER=()
  # A compiler cache makes rebuilds in fresh checkouts quick.
  if command -v ccache >/dev/null 2>&1; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
elif [ $# -gt 0 ]; then
  cmake -S . -B "$BUILD_DIR" "$@"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" ${TW_BUILD_TARGET:+--target "$TW_BUILD_TARGET"}
