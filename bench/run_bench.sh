#!/usr/bin/env bash
# Times bermifier against the I/O floor on synthetic scenario folders and
# prints one table. A report, not a test: a missed target is printed, and only
# a broken run (a helper failing, the tool crashing) gives a non-zero status.
#
# Usage: bench/run_bench.sh [--quick]
#   RUNS=n         timed runs per program and configuration (default 5, at least 5)
#   BENCH_TMP=dir  where the scenario folders go (default /tmp)
#   --quick        small sizes only, for checking the script itself
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
runs="${RUNS:-5}"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
if [ "$quick" -eq 0 ] && [ "$runs" -lt 5 ]; then runs=5; fi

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

tool="$build/bermifier"
generate="$build/bench/generate_scenario"
floor="$build/bench/io_floor"
measure="$build/bench/bench_measure"

work="$(mktemp -d "${BENCH_TMP:-/tmp}/bermifier-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

broken() {
  echo "BROKEN RUN: $*" >&2
  exit 1
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

largest_file_bytes() { find "$1" -maxdepth 1 -type f -iname '*.map' -printf '%s\n' | sort -n | tail -1; }

# A fresh copy, settled on disk, so no earlier run's writeback lands in a timed one.
fresh_copy() {
  rm -rf "$work/run"
  cp -r "$work/source" "$work/run"
  sync
}

# Runs "$@" in the fresh copy; prints "seconds peak_kib status signal".
timed() {
  "$measure" "$work/result" -C "$work/run" -- "$@" </dev/null >"$work/stdout" 2>"$work/stderr" ||
    broken "bench_measure failed for $*"
  cat "$work/result"
}

# Maps of the copy without a line "m": the tool has not processed them.
unprocessed_maps() { { grep -rLxi --include='*.map' $'m\r' "$work/run" || true; } | wc -l; }

# Config rows: name count width height kind ("folder", "single" or "lying").
configs=()
if [ "$quick" -eq 1 ]; then
  configs+=("4x200x200 4 200 200 folder" "200x40x40 200 40 40 folder")
  configs+=("1x100x100 1 100 100 single" "1x300x300 1 300 300 single")
else
  configs+=("4x2000x2000 4 2000 2000 folder" "2000x40x40 2000 40 40 folder")
  for size in 100 500 1000 2000 4000; do configs+=("1x${size}x${size} 1 $size $size single"); done
fi
configs+=("lying-header 1 0 0 lying")

rows=()
notes=()
single_net=()
single_raw=()
single_points=()
peak_misses=()
ratio_lines=()
seed=20240601
scan_only=0

for config in "${configs[@]}"; do
  read -r name count width height kind <<<"$config"
  echo "Configuration $name: generating..."
  rm -rf "$work/source"
  if [ "$kind" = lying ]; then
    # Ten lines whose header claims far more hexes than any file could hold.
    mkdir -p "$work/source"
    printf '1\r\n2147483647 2147483647 0\r\naaaa\r\nbbbb\r\ncccc\r\ndddd\r\n0123\r\n4567\r\nx\r\nend\r\n' \
      >"$work/source/lying.map"
    hexes=0
  else
    "$generate" "$work/source" "$count" "$width" "$height" "$seed" || broken "generator failed for $name"
    hexes=$((count * width * height))
  fi
  file_bytes="$(largest_file_bytes "$work/source")"
  limit_kib=$(((3 * file_bytes + 16 * 1024 * 1024) / 1024))

  # Small runs are a few milliseconds, mostly start-up and fsync jitter:
  # more of them keep the medians steady at no real cost.
  config_runs="$runs"
  [ "$hexes" -ge 1000000 ] || config_runs=$((runs * 3))
  floor_times=()
  tool_times=()
  tool_peaks=()
  floor_peaks=()
  status_seen=""
  unprocessed=0
  for ((i = 1; i <= config_runs; i++)); do
    fresh_copy
    read -r seconds peak status signal < <(timed "$floor" .)
    [ "$signal" -eq 0 ] && [ "$status" -eq 0 ] ||
      broken "io_floor ended with status $status, signal $signal on $name: $(head -3 "$work/stderr")"
    if [ "$i" -eq 1 ]; then
      diff -rq "$work/source" "$work/run" >/dev/null || broken "io_floor changed the bytes of $name"
    fi
    floor_times+=("$seconds")
    floor_peaks+=("$peak")

    fresh_copy
    read -r seconds peak status signal < <(timed "$tool")
    [ "$signal" -eq 0 ] || broken "bermifier was killed by signal $signal on $name: $(tail -3 "$work/stderr")"
    tool_times+=("$seconds")
    tool_peaks+=("$peak")
    status_seen="$status"
    # On the lying header its error ends the run: any exit status will do.
    if [ "$kind" != lying ]; then
      [ "$status" -eq 0 ] || broken "bermifier exited with $status on $name: $(tail -3 "$work/stderr")"
      unprocessed="$(unprocessed_maps)"
    fi
  done

  floor_median="$(printf '%s\n' "${floor_times[@]}" | median)"
  tool_median="$(printf '%s\n' "${tool_times[@]}" | median)"
  peak_kib="$(printf '%s\n' "${tool_peaks[@]}" | sort -n | tail -1)"
  file_mib="$(awk -v b="$file_bytes" 'BEGIN { printf "%.2f", b / 1048576 }')"
  ratio="$(awk -v t="$tool_median" -v f="$floor_median" 'BEGIN { printf "%.2f", t / f }')"
  if [ "$hexes" -gt 0 ]; then
    ns_hex="$(awk -v t="$tool_median" -v h="$hexes" 'BEGIN { printf "%.1f", t * 1e9 / h }')"
    net_hex="$(awk -v t="$tool_median" -v f="$floor_median" -v h="$hexes" 'BEGIN { printf "%.1f", (t - f) * 1e9 / h }')"
  else
    ns_hex="-"
    net_hex="-"
  fi
  note=""
  if [ "$kind" = lying ]; then
    note="exit $status_seen: $({ grep -m1 'Error' "$work/stderr" || head -1 "$work/stderr"; } | cut -c1-70)"
    [ "$status_seen" -ne 0 ] || note="exit 0: the claim was not rejected"
  elif [ "$unprocessed" -gt 0 ]; then
    note="$unprocessed of $count maps NOT processed (scan only)"
    scan_only=1
  else
    note="all maps processed"
  fi
  peak_mib="$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
  limit_mib="$(awk -v k="$limit_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
  [ "$peak_kib" -le "$limit_kib" ] || peak_misses+=("$name ($peak_mib MiB > $limit_mib MiB)")

  rows+=("$(printf '%-13s %6s %11s %8s %9.4f %9.4f %6s %8s %8s %8s %8s' \
    "$name" "$count" "$hexes" "$file_mib" "$floor_median" "$tool_median" "$ratio" "$ns_hex" "$net_hex" "$peak_mib" "$limit_mib")")
  range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.4f-%.4f", lo, hi }'; }
  notes+=("$name: $note; runs: floor $(range "${floor_times[@]}") s, tool $(range "${tool_times[@]}") s")
  case "$kind" in
    folder) ratio_lines+=("$name $ratio") ;;
    single)
      single_raw+=("$ns_hex")
      single_net+=("$net_hex")
      single_points+=("$hexes $tool_median")
      ;;
    lying)
      lying_time="$tool_median"
      lying_peak="$peak_mib"
      lying_status="$status_seen"
      ;;
  esac
  rm -rf "$work/source" "$work/run"
done

verdict() { if [ "$1" -eq 1 ]; then echo "met"; else echo "MISSED"; fi; }

echo
echo "bermifier benchmark: $runs interleaved runs each ($((runs * 3)) under a million hexes), medians; $(nproc) CPUs; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "tool commit $(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD -- src || echo ' + uncommitted src changes')"
printf '%-13s %6s %11s %8s %9s %9s %6s %8s %8s %8s %8s\n' \
  config maps hexes "file MiB" "floor s" "tool s" ratio "ns/hex" "net ns" "peak MiB" "max MiB"
for row in "${rows[@]}"; do echo "$row"; done
echo "(file MiB: largest map; ns/hex: tool time per hex; net ns: (tool - floor) per hex; peak: tool's maximum resident set)"
echo
for note in "${notes[@]}"; do echo "  $note"; done
echo
echo "Targets:"
[ "$scan_only" -eq 0 ] || echo "  (the tool left maps unprocessed: its figures below measure a scan, not the work)"
for line in "${ratio_lines[@]}"; do
  read -r name ratio <<<"$line"
  echo "  ratio tool/floor <= 1.5 for $name: $ratio, $(verdict "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5) }')")"
done
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (v[1] > 0) printf "%.2f", v[NR] / v[1]; else print "inf" }'; }
raw_spread="$(spread "${single_raw[@]}")"
net_spread="$(spread "${single_net[@]}")"
# The cost of each further hex, from one size to the next: free of the fixed
# start-up and fsync cost that dominates the small maps.
marginal="$(printf '%s\n' "${single_points[@]}" | awk 'NR > 1 { printf "%.1f ", ($2 - t) * 1e9 / ($1 - h) } { h = $1; t = $2 }')"
# shellcheck disable=SC2086
marginal_spread="$(spread $marginal)"
echo "  time per hex within 1.5x across single maps: max/min $raw_spread, $(verdict "$(awk -v r="$raw_spread" 'BEGIN { print (r != "inf" && r <= 1.5) }')")"
echo "    net of the floor: max/min $net_spread, $(verdict "$(awk -v r="$net_spread" 'BEGIN { print (r != "inf" && r <= 1.5) }')")"
echo "    marginal, size to size (${marginal% } ns/hex): max/min $marginal_spread, $(verdict "$(awk -v r="$marginal_spread" 'BEGIN { print (r != "inf" && r <= 1.5) }')")"
if [ "${#peak_misses[@]}" -eq 0 ]; then
  echo "  peak memory <= 3 x largest map + 16 MiB: met in every configuration"
else
  echo "  peak memory <= 3 x largest map + 16 MiB: MISSED in ${peak_misses[*]}"
fi
lying_ok="$(awk -v t="$lying_time" -v s="$lying_status" 'BEGIN { print (t < 0.5 && s != 0) }')"
echo "  lying header ends with its error well under a second, small: ${lying_time} s, ${lying_peak} MiB, exit $lying_status, $(verdict "$lying_ok")"
