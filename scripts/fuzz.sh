#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) into ./build-fuzz and runs
# each for SECONDS (default 60), at most two at a time and niced, with seeds
# from tests/fixtures. Prints per target the runs, the coverage and any crash
# file, and exits non-zero when a target crashed.
#
#   scripts/fuzz.sh [SECONDS]
#   TW_FUZZ_TARGETS="html csv_import" scripts/fuzz.sh 600   # some targets only
#
# A crash input worth keeping goes to tests/fixtures/fuzz/<target>/crash-<name>;
# the fuzz_replay_<target> test replays it in every test run.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-60}"
BUILD_DIR="${TW_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${TW_FUZZ_JOBS:-2}"
ALL_TARGETS=(project_reader lorebook_import csv_import chat_parser epub_reader html
             answer_splitter yaml_writer js_regex profile_settings office_reader)
read -r -a TARGETS <<< "${TW_FUZZ_TARGETS:-${ALL_TARGETS[*]}}"

scripts/install-deps.sh fuzz

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja "${LAUNCHER[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_FUZZ=ON \
    -DTW_BUILD_GUI=OFF -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=OFF
fi
build_targets=()
for t in "${TARGETS[@]}"; do build_targets+=("fuzz_$t"); done
nice -n 10 cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${build_targets[@]}"

# Seeds: the target's own kept inputs plus the shared fixtures of its kind.
# They are copied into a working corpus in the build folder, so runs never
# write into tests/.
fixture_globs() {
  case "$1" in
    project_reader|lorebook_import|yaml_writer|profile_settings) echo "*.json" ;;
    csv_import) echo "*.csv" ;;
    chat_parser) echo "*.jsonl *.json *.txt" ;;
    epub_reader) echo "*.epub" ;;
    html) echo "*.html *.htm" ;;
    answer_splitter) echo "*.txt *.md" ;;
    office_reader) echo "*.docx *.odt" ;;
  esac
}
dict_for() {
  case "$1" in
    project_reader|lorebook_import|yaml_writer|profile_settings) echo tests/fuzz/json.dict ;;
    chat_parser) echo tests/fuzz/chat.dict ;;
    html) echo tests/fuzz/html.dict ;;
    csv_import) echo tests/fuzz/csv.dict ;;
    answer_splitter) echo tests/fuzz/answer.dict ;;
    js_regex) echo tests/fuzz/js_regex.dict ;;
    office_reader) echo tests/fuzz/office.dict ;;
  esac
}
prepare_corpus() {
  local t="$1" corpus="$BUILD_DIR/corpus/$1"
  mkdir -p "$corpus"
  if [ -d "tests/fixtures/fuzz/$t" ]; then
    find "tests/fixtures/fuzz/$t" -type f -size -1M -exec cp -f {} "$corpus/" \;
  fi
  local globs pattern
  globs="$(fixture_globs "$t")"
  for pattern in $globs; do
    while IFS= read -r -d '' f; do
      local dest
      dest="$corpus/fixture-$(echo "$f" | md5sum | cut -c1-12)"
      if [ "$t" = chat_parser ]; then
        # The chat target takes its format hint from the first byte; 0 = detect.
        { printf '\0'; cat "$f"; } > "$dest"
      elif [ "$t" = office_reader ]; then
        # The office target's first byte: 0 a whole DOCX, 1 a whole ODT.
        case "$f" in *.odt) { printf '\1'; cat "$f"; } > "$dest" ;; *) { printf '\0'; cat "$f"; } > "$dest" ;; esac
      else
        cp -f "$f" "$dest"
      fi
    done < <(find tests/fixtures -path tests/fixtures/fuzz -prune -o \
               -type f -name "$pattern" -size -1M -print0)
  done
}

run_one() {
  local t="$1" dir="$BUILD_DIR/fuzz-runs/$1"
  rm -rf "$dir/artifacts"
  mkdir -p "$dir/artifacts"
  local args=(-max_total_time="$SECONDS_PER_TARGET" -timeout=30 -rss_limit_mb=2048
              -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
  local dict
  dict="$(dict_for "$t")"
  if [ -n "$dict" ]; then args+=(-dict="$dict"); fi
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    nice -n 10 "$BUILD_DIR/tests/fuzz/fuzz_$t" "${args[@]}" "$BUILD_DIR/corpus/$t" \
    > "$dir/log.txt" 2>&1 || true
}

summary() {
  local t="$1" dir="$BUILD_DIR/fuzz-runs/$1"
  local runs cov crashes
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.txt" | grep -o '[0-9]*$' || true)"
  cov="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/log.txt" | tail -1 || true)"
  crashes="$(find "$dir/artifacts" -type f | sort)"
  printf '%-16s runs: %-10s %s\n' "$t" "${runs:-?}" "${cov:-cov: ?}"
  if [ -n "$crashes" ]; then
    echo "$crashes" | sed 's/^/    crash file: /'
    grep -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|fuzz invariant broken' \
      "$dir/log.txt" | sed 's/^/    /' || true
    return 1
  fi
}

for t in "${TARGETS[@]}"; do prepare_corpus "$t"; done
echo "Fuzzing ${#TARGETS[@]} targets for ${SECONDS_PER_TARGET}s each, $JOBS at a time..."
running=0
for t in "${TARGETS[@]}"; do
  if [ "$running" -ge "$JOBS" ]; then wait -n; running=$((running - 1)); fi
  run_one "$t" &
  running=$((running + 1))
done
wait

status=0
for t in "${TARGETS[@]}"; do summary "$t" || status=1; done
echo "Logs and crash files: $BUILD_DIR/fuzz-runs/<target>/"
exit "$status"
