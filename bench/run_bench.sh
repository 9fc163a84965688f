#!/usr/bin/env bash
# Times bermifier against the floor on synthetic scenario folders, measures its
# peak memory on files that hold odd things, and prints one summary line per
# target. A report, not a test: a missed target is printed, and only a broken
# run (a helper failing, the tool crashing) gives a non-zero status.
#
# Usage: bench/run_bench.sh [--quick]
#   RUNS=n          timed runs per program and configuration after a warm-up
#                   (default 5, at least 5; five times as many for folders under
#                   a million hexes, twice as many for folders of 1000 maps or more)
#   BENCH_TMP=dir   where the scenario folders go (default /tmp)
#   BENCH_CPUS=list CPUs the timed runs are pinned to (taskset -c); default the
#                   last two this script may use, "none" for no pinning
#   TOOL=path       time this bermifier instead of the one built here
#   --quick         small sizes only, for checking the script itself
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
runs="${RUNS:-5}"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
if [ "$quick" -eq 0 ] && [ "$runs" -lt 5 ]; then runs=5; fi
started=$SECONDS

echo "Building the bench targets in $build (Release)..."
mkdir -p "$build"
# Warnings stay warnings here: the figures matter, not the lint of -O3.
if ! { cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBERMIFIER_BENCH=ON -DBERMIFIER_TESTS=OFF -DBERMIFIER_WERROR=OFF &&
  cmake --build "$build" --target bermifier generate_scenario io_floor bench_measure; } >"$build/bench-build.log" 2>&1; then
  tail -30 "$build/bench-build.log" >&2
  echo "BROKEN RUN: the build failed (whole log: $build/bench-build.log)" >&2
  exit 1
fi

tool="${TOOL:-$build/bermifier}"
generate="$build/bench/generate_scenario"
floor="$build/bench/io_floor"
measure="$build/bench/bench_measure"

# The last two CPUs this script may run on (it may itself run under taskset).
allowed_cpus() {
  taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; c++) print c }'
}
cpus="${BENCH_CPUS:-}"
if [ -z "$cpus" ] && [ "$(allowed_cpus | wc -l)" -gt 2 ]; then cpus="$(allowed_cpus | tail -2 | paste -sd,)"; fi
[ "$cpus" = none ] && cpus=""
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
# Where the timed runs ran, as the summary tells it: left unpinned, they
# still run only on the CPUs this script was given.
allowed="$(allowed_cpus | paste -sd,)"
if [ -n "$cpus" ]; then
  placement="pinned to CPUs $cpus of the $(allowed_cpus | wc -l) allowed ($allowed)"
else
  placement="not pinned, on the $(allowed_cpus | wc -l) CPUs allowed ($allowed)"
fi

work="$(mktemp -d "${BENCH_TMP:-/tmp}/bermifier-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

broken() {
  echo "BROKEN RUN: $*" >&2
  exit 1
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { find "$1" -maxdepth 1 -type f \( -iname "$2" \) -printf '%s\n' | sort -n | tail -1; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# A fresh copy, settled on disk, so no earlier run's writeback lands in a
# timed one. A folder of many files is copied beside the used copies, which
# stay until the benchmark ends: on ext4 without a journal, thousands of files
# removed just before a run make every file the run creates for a minute after
# pass over the freed entries one by one, which doubled the times of the
# 2000-map folder and made them drift from run to run.
run="$work/run"
copies=0
keep_copies=0
fresh_copy() {
  if [ "$keep_copies" -eq 1 ]; then
    copies=$((copies + 1))
    run="$work/used/run-$copies"
    if [ ! -d "$work/used" ]; then
      mkdir "$work/used"
      # Each copy in a block group of its own where the file system allows:
      # then the only freed entries a run passes over are those it frees.
      chattr +T "$work/used" 2>/dev/null || true
    fi
  else
    rm -rf "$work/run"
    run="$work/run"
  fi
  cp -r "$work/source" "$run"
  sync
}

# Runs "$@" in the fresh copy with standard input from $keys; sets seconds,
# peak (KiB), status, signal and cpu (seconds, user and system).
timed() {
  "${pin[@]}" "$measure" "$work/result" -C "$run" -- "$@" <"$keys" >"$work/stdout" 2>"$work/stderr" ||
    broken "bench_measure failed for $*"
  read -r seconds peak status signal cpu <"$work/result"
}

run_tool() {
  timed "$tool" "${switches[@]}"
  [ "$signal" -eq 0 ] || broken "bermifier was killed by signal $signal on $name: $(tail -3 "$work/stderr")"
}

# Maps of the copy without a line "m": the tool has not processed them.
unprocessed_maps() { { grep -rLxi --include='*.map' $'m\r' "$run" || true; } | wc -l; }

summary=()
target() { summary+=("$(printf '  %-58s %s' "$1" "$2")"); }
verdict() { if [ "$1" -eq 1 ]; then echo "met"; else echo "MISSED"; fi; }
rows=()
notes=()

# Timed configurations: name count width height pdt_count switches keys reprocess.
configs=()
if [ "$quick" -eq 1 ]; then
  configs+=("4x100x100 4 100 100 0 - - 0" "4x300x300 4 300 300 0 - - 0" "200x40x40+20pdt 200 40 40 20 - - 0")
  configs+=("4x300x300-again-A 4 300 300 0 - A 0" "4x100x100/B 4 100 100 0 /B - 0")
else
  for size in 100 500 1000 2000 4000; do configs+=("4x${size}x${size} 4 $size $size 0 - - 0"); done
  configs+=("2000x40x40+200pdt 2000 40 40 200 - - 0")
  configs+=("4x1000x1000-again-A 4 1000 1000 0 - A 0")
  for size in 100 1000 2000; do configs+=("4x${size}x${size}/B 4 $size $size 0 /B - 0"); done
  configs+=("2000x40x40+200pdt/B 2000 40 40 200 /B - 0")
fi
# BENCH_ONLY="NAME ..." keeps only the configurations of those names.
if [ -n "${BENCH_ONLY:-}" ]; then
  kept=()
  for config in "${configs[@]}"; do
    for only in $BENCH_ONLY; do [ "${config%% *}" = "$only" ] && kept+=("$config"); done
  done
  configs=("${kept[@]}")
fi
seed=20240601

printf '\n' >"$work/enter"
printf '\nA' >"$work/answer-all"

for config in "${configs[@]}"; do
  read -r name count width height pdt switch answer _ <<<"$config"
  switches=()
  [ "$switch" = - ] || switches=("$switch")
  floor_args=()
  [ "$switch" = /B ] && floor_args=(--backup)
  echo "Configuration $name: generating..."
  keep_copies=$((count >= 1000))
  rm -rf "$work/source"
  "$generate" "$work/source" "$count" "$width" "$height" "$seed" "$pdt" || broken "generator failed for $name"
  keys="$work/enter"
  if [ "$answer" = A ]; then
    # Maps that already hold a section, rewritten after the answer "all".
    fresh_copy
    keys=/dev/null
    run_tool
    [ "$status" -eq 0 ] || broken "the first pass exited with $status on $name"
    rm -rf "$work/source"
    mv "$run" "$work/source"
    keys="$work/answer-all"
  fi
  # The warm-up run gives the size of each output, which the floor writes too.
  fresh_copy
  run_tool
  [ "$status" -eq 0 ] || broken "bermifier exited with $status on $name: $(tail -3 "$work/stderr")"
  (cd "$run" && find . -maxdepth 1 -type f \( -iname '*.map' -o -iname '*.pdt' \) -printf '%s %f\n') >"$work/sizes"
  fresh_copy
  timed "$floor" "${floor_args[@]}" --sizes "$work/sizes" .
  [ "$signal" -eq 0 ] && [ "$status" -eq 0 ] || broken "io_floor failed on $name: $(head -3 "$work/stderr")"

  hexes=$((count * width * height))
  config_runs="$runs"
  [ "$hexes" -ge 1000000 ] || config_runs=$((runs * 5))
  [ "$count" -lt 1000 ] || config_runs=$((runs * 2))
  floor_times=()
  flush_floor_times=()
  tool_times=()
  floor_cpus=()
  tool_cpus=()
  turn_ratios=()
  peak_kib=0
  unprocessed=0
  # A series of runs on a large folder can grow slower run after run: the
  # order within each turn alternates, so that neither program always comes
  # second.
  run_floors() {
    fresh_copy
    timed "$floor" "${floor_args[@]}" --sizes "$work/sizes" .
    [ "$signal" -eq 0 ] && [ "$status" -eq 0 ] || broken "io_floor failed on $name: $(head -3 "$work/stderr")"
    floor_times+=("$seconds")
    floor_cpus+=("$cpu")
    if [ "$switch" = /B ]; then
      # The same with the folder flush a backup needs to last before its file
      # is replaced: shows what that promise costs on top of the floor.
      fresh_copy
      timed "$floor" --backup --folder-flush --sizes "$work/sizes" .
      [ "$signal" -eq 0 ] && [ "$status" -eq 0 ] || broken "io_floor failed on $name: $(head -3 "$work/stderr")"
      flush_floor_times+=("$seconds")
    fi
  }
  for ((i = 1; i <= config_runs; i++)); do
    if [ $((i % 2)) -eq 1 ]; then run_floors; fi
    fresh_copy
    run_tool
    [ "$status" -eq 0 ] || broken "bermifier exited with $status on $name: $(tail -3 "$work/stderr")"
    tool_times+=("$seconds")
    tool_cpus+=("$cpu")
    [ "$peak" -le "$peak_kib" ] || peak_kib="$peak"
    [ "$i" -eq 1 ] && unprocessed="$(unprocessed_maps)"
    if [ $((i % 2)) -eq 0 ]; then run_floors; fi
    turn_ratios+=("$(awk -v t="${tool_times[-1]}" -v f="${floor_times[-1]}" 'BEGIN { print t / f }')")
  done
  floor_median="$(printf '%s\n' "${floor_times[@]}" | median)"
  tool_median="$(printf '%s\n' "${tool_times[@]}" | median)"
  # The target's figure: the two runs of a turn are seconds apart, so their
  # ratio keeps what the disk does over a series (on the 2000-map folder the
  # same program's runs drift by half and back) out of the comparison, which
  # the ratio of the two medians, taken from runs minutes apart, does not.
  ratio="$(printf '%s\n' "${turn_ratios[@]}" | median | awk '{ printf "%.2f", $1 }')"
  medians_ratio="$(awk -v t="$tool_median" -v f="$floor_median" 'BEGIN { printf "%.2f", t / f }')"
  cpu_ratio="$(awk -v t="$(printf '%s\n' "${tool_cpus[@]}" | median)" -v f="$(printf '%s\n' "${floor_cpus[@]}" | median)" \
    'BEGIN { printf "%.2f", (f > 0) ? t / f : 0 }')"
  map_bytes="$(largest "$work/source" '*.map')"
  limit_kib=$(((3 * map_bytes + 16 * 1024 * 1024) / 1024))
  rows+=("$(printf '%-22s %9.4f %9.4f %6s %7s %6s %9s %9s' "$name" "$floor_median" "$tool_median" "$ratio" \
    "$medians_ratio" "$cpu_ratio" \
    "$(mib $((peak_kib * 1024)))" "$(mib $((limit_kib * 1024)))")")
  range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.4f-%.4f", lo, hi }'; }
  processed="all maps processed"
  [ "$unprocessed" -eq 0 ] || processed="$unprocessed of $count maps NOT processed"
  notes+=("$name: $processed; $config_runs runs: floor $(range "${floor_times[@]}") s, tool $(range "${tool_times[@]}") s")
  floor_kind="floor"
  [ "$switch" = /B ] && floor_kind="floor with backups"
  target "tool/$floor_kind <= 1.10, $name:" "$ratio $(verdict "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.10) }')")"
  if [ "$switch" = /B ]; then
    flush_median="$(printf '%s\n' "${flush_floor_times[@]}" | median)"
    summary+=("$(printf '    %-56s %s' "(tool/that floor with a folder flush per backup:" \
      "$(awk -v t="$tool_median" -v f="$flush_median" 'BEGIN { printf "%.2f", t / f }'))")")
  fi
  target "peak <= 3 x map + 16 MiB, $name:" "$(mib $((peak_kib * 1024))) of $(mib $((limit_kib * 1024))) MiB $(verdict $((peak_kib <= limit_kib)))"
  rm -rf "$work/source" "$work/run"
done

# Memory on files that hold odd things: name, file, content, and the factor
# of the target (5 for any file, 3 for a map that is a valid map). Each is
# run three times; the largest peak counts.
memory_cases=("line-ends-only a.pdt lf 5" "one-byte-lines a.pdt one 5" "50-MB-single-line a.map long 5"
  "50-MB-single-line a.pdt long 5" "64-MiB-UTF-16-CJK-line a.map cjk 3")
[ "$quick" -eq 1 ] && memory_cases=("line-ends-only a.pdt lf 5")
keys="$work/enter"
switches=()
for case in "${memory_cases[@]}"; do
  read -r name file content factor <<<"$case"
  rm -rf "$work/source"
  mkdir -p "$work/source"
  case "$content" in
    lf) { yes '' || true; } | head -c $((16 << 20)) >"$work/source/$file" ;;
    one) { yes a || true; } | head -c $((16 << 20)) >"$work/source/$file" ;;
    long) head -c 50000000 /dev/zero | tr '\0' 'w' >"$work/source/$file" ;;
    # A main map in UTF-16 whose other data is one line of 32 Mi CJK
    # characters: three bytes each as UTF-8, two in the file.
    cjk) {
      printf '\xff\xfe'
      { printf '1\r\n2 1 5\r\nd2\r\n'; { yes $'\u4e2d' || true; } | tr -d '\n' | head -c $((3 * (32 << 20)))
        printf '\r\nd4\r\n01\r\nx\r\n'; } | iconv -f UTF-8 -t UTF-16LE
    } >"$work/source/$file" ;;
  esac
  bytes="$(stat -c %s "$work/source/$file")"
  limit_kib=$(((factor * bytes + 16 * 1024 * 1024) / 1024))
  peak_kib=0
  times=()
  for ((i = 1; i <= 3; i++)); do
    fresh_copy
    run_tool
    times+=("$seconds")
    [ "$peak" -le "$peak_kib" ] || peak_kib="$peak"
  done
  notes+=("$name ($file, $(mib "$bytes") MiB): exit $status, $(printf '%s\n' "${times[@]}" | median) s")
  target "peak <= $factor x file + 16 MiB, $name $file:" "$(mib $((peak_kib * 1024))) of $(mib $((limit_kib * 1024))) MiB $(verdict $((peak_kib <= limit_kib)))"
done

# A header that claims far more hexes than any file could hold.
rm -rf "$work/source"
mkdir -p "$work/source"
printf '1\r\n2147483647 2147483647 0\r\naaaa\r\nbbbb\r\ncccc\r\ndddd\r\n0123\r\n4567\r\nx\r\nend\r\n' >"$work/source/lying.map"
fresh_copy
run_tool
lying_ok="$(awk -v t="$seconds" -v s="$status" 'BEGIN { print (t < 0.5 && s != 0) }')"
target "lying header ends with its error at once:" "$seconds s, $(mib $((peak * 1024))) MiB, exit $status $(verdict "$lying_ok")"

elapsed=$((SECONDS - started))
echo
echo "bermifier benchmark: $runs interleaved turns each after a warm-up ($((runs * 5)) under a million hexes," \
  "$((runs * 2)) for 1000 maps or more), medians;" \
  "$placement; load $(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "tool ${tool#"$repo/"}, commit $(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD -- src || echo ' + uncommitted src changes')"
printf '%-22s %9s %9s %6s %7s %6s %9s %9s\n' config "floor s" "tool s" ratio medians cpu "peak MiB" "max MiB"
for row in "${rows[@]}"; do echo "$row"; done
echo "(floor: every file read whole, written whole as long as the tool's output to a temporary beside it, flushed,"
echo " renamed over it, no folder flush; /B adds each backup as a flushed temporary linked into place."
echo " floor s, tool s: median wall times; ratio: median of each turn's tool/floor, the target's figure;"
echo " medians: tool s / floor s; cpu: ratio of the median CPU times, user and system.)"
echo
for note in "${notes[@]}"; do echo "  $note"; done
echo
echo "Targets:"
for line in "${summary[@]}"; do echo "$line"; done
target_time=600
echo "  whole benchmark within $target_time s: $elapsed s $(verdict $((elapsed <= target_time)))"
