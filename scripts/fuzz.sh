#!/usr/bin/env bash
# Builds the libFuzzer targets (in the sanitizer build, build/asan) and runs
# each for a bounded time, default 30 seconds, one per core at a time: first
# over its committed corpus in fuzz/corpus/<target> (seeds and the inputs of
# past crashes), then on inputs of its own. Any crash, leak, sanitizer report
# or broken property fails the run; the input that caused it is left in
# build/asan/fuzz/artifacts/ and belongs, once fixed, in the target's corpus.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
# Debian's clang, of its default version; the preset takes any installed one.
scripts/install-deps.sh cmake ninja-build clang libclang-rt-dev </dev/null

cmake --preset asan >/dev/null
cmake --build --preset fuzz
fuzz=build/asan/fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(parse_integer line_list map_pipeline replace_word vt_keys win_keys command_line)
fi

. scripts/symbolizer.sh
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# One target per core at a time: each fuzzer is a single process.
parallel="$(nproc 2>/dev/null || echo 1)"

fuzz_one() {
  local target="$1"
  # New inputs go to a scratch corpus, so a run never changes the committed one.
  local work="$fuzz/corpus/$target" artifacts="$fuzz/artifacts/$target"
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$artifacts/")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  local status=0
  "$fuzz/fuzz_$target" "${options[@]}" "$work" "fuzz/corpus/$target" </dev/null \
    >"$fuzz/$target.log" 2>&1 || status=$?
  echo "$status" >"$fuzz/$target.status"
}

echo "fuzz: ${targets[*]}, ${seconds}s each, $parallel at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  rm -f "$fuzz/$target.status"
  fuzz_one "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  log="$fuzz/$target.log"
  if [ "$(cat "$fuzz/$target.status" 2>/dev/null)" = 0 ]; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz: $target passed, ${runs:-?} executions"
  else
    echo "fuzz: $target FAILED; the last lines of $log:"
    tail -n 40 "$log"
    ls -1 "$fuzz/artifacts/$target" | sed "s|^|fuzz:   input: $fuzz/artifacts/$target/|"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
