#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
#
# The core tests run once, in the build CI relies on to keep the core free of
# Qt: the core library, the CLI and the core tests alone, configured without
# the GUI (Qt is never looked for, so a core or CLI file that includes a Qt
# header does not compile), with AddressSanitizer and
# UndefinedBehaviorSanitizer (./build-asan, or $TW_ASAN_BUILD_DIR), where a
# compiler warning fails the build. The ordinary build (./build, or
# $TW_BUILD_DIR) makes the programs, the window tests, the benchmarks and the
# tools, and runs the window tests and the programs' checks.
#
# TW_SKIP_ASAN=1 skips the sanitizer build: then the ordinary build makes
# everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR="${TW_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen

if [ "${TW_SKIP_ASAN:-0}" = 1 ]; then
  scripts/build.sh "$BUILD_DIR"
  exec ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
fi

TW_BUILD_TARGET=tw_all_but_core_tests scripts/build.sh "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" -L 'gui|programs' --output-on-failure --parallel "$(nproc)"

ASAN_DIR="${TW_ASAN_BUILD_DIR:-build-asan}"
# -O1 keeps the instrumented build quick to compile and still fast to run.
scripts/build.sh "$ASAN_DIR" -DTW_BUILD_GUI=OFF -DTW_BUILD_BENCH=OFF -DTW_SANITIZE=ON \
  -DTW_WARNINGS_AS_ERRORS=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
ctest --test-dir "$ASAN_DIR" -L core --output-on-failure --parallel "$(nproc)"
