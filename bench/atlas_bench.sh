#!/usr/bin/env bash
# Times the folder atlas against a run of bermifier on the same folder (4
# maps of 2000x2000 hexes) and measures the page's size per hex; then, in
# headless Chromium at 1x and 2x pixel density: a folder of 2000 maps of
# 40x40 and 200 parameter files (time until the page is ready to use, the
# browser's added memory then and after scrolling through every map), and
# every redraw of a 4000x4000 map, once with all hexes stale and once as
# computed, across every zoom and pans at several (the page's own marks),
# with a key sent a frame and with all keys typed at once. Each browser
# figure is printed with the machine's load average as it was taken.
# A report, not a test: a missed target is printed; only a broken run gives
# a non-zero status.
#
# Usage: bench/atlas_bench.sh [--quick]
#   RUNS=n         timed runs of each program (default 5, at least 5)
#   BENCH_TMP=dir  where the folders go (default /tmp)
#   ATLAS_KEYS="frame typed"  how the redraws' keys are sent: a key a frame,
#                  all keys in one string; both by default
#   --quick        maps of 400x400, 200 small maps and a 1000x1000 map, to
#                  check the script itself
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
runs="${RUNS:-5}"
key_modes="${ATLAS_KEYS:-frame typed}"
size=2000 many=2000 many_pdt=200 huge=4000
if [ "${1:-}" = "--quick" ]; then size=400 many=200 many_pdt=20 huge=1000; else [ "$runs" -ge 5 ] || runs=5; fi

echo "Building the bench targets in $build (Release)..."
mkdir -p "$build"
if ! { cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBERMIFIER_BENCH=ON -DBERMIFIER_TESTS=OFF -DBERMIFIER_WERROR=OFF &&
  cmake --build "$build" --target bermifier bermifier-render generate_scenario bench_measure; } >"$build/atlas-bench-build.log" 2>&1; then
  tail -30 "$build/atlas-bench-build.log" >&2
  echo "BROKEN RUN: the build failed" >&2
  exit 1
fi

broken() {
  echo "BROKEN RUN: $*" >&2
  exit 1
}

work="$(mktemp -d "${BENCH_TMP:-/tmp}/bermifier-atlas-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
measure="$build/bench/bench_measure"
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$build/bench/generate_scenario" "$work/source" 4 "$size" "$size" 20240614 || broken "generator failed"
hexes=$((4 * size * size))

tool_times=()
atlas_times=()
for ((i = 1; i <= runs; i++)); do
  rm -rf "$work/run" && cp -r "$work/source" "$work/run" && sync
  "$measure" "$work/result" -C "$work/run" -- "$build/bermifier" </dev/null >/dev/null 2>"$work/stderr" || broken "bench_measure failed"
  read -r seconds _ status signal _ <"$work/result"
  [ "$status" -eq 0 ] && [ "$signal" -eq 0 ] || broken "bermifier ended with $status/$signal: $(tail -3 "$work/stderr")"
  tool_times+=("$seconds")

  rm -f "$work/atlas.html" && sync
  "$measure" "$work/result" -C "$work" -- "$build/src/render/bermifier-render" source -o atlas.html \
    </dev/null >/dev/null 2>"$work/stderr" || broken "bench_measure failed"
  read -r seconds _ status signal _ <"$work/result"
  [ "$status" -eq 0 ] && [ "$signal" -eq 0 ] || broken "bermifier-render ended with $status/$signal: $(cat "$work/stderr")"
  atlas_times+=("$seconds")
done
page_bytes="$(stat -c %s "$work/atlas.html")"
grep -o '<tr id="[^"]*" class="o-section-added' "$work/atlas.html" | wc -l | grep -qx 4 || broken "the atlas does not predict four sections"

# The browser: a folder of many small maps, and one huge map drawn again and
# again, all stale and as computed.
browse() { /usr/bin/python3 "$repo/bench/atlas_browser.py" "$@" || broken "the browser run failed: $*"; }
"$build/bench/generate_scenario" "$work/many" "$many" 40 40 7 "$many_pdt" || broken "generator failed"
"$build/src/render/bermifier-render" "$work/many" -o "$work/many.html" || broken "the many-map atlas failed"
"$build/bench/generate_scenario" "$work/computed" 1 "$huge" "$huge" 11 || broken "generator failed"
mkdir -p "$work/stale"
# A section of "_" (every side) where hardly a hex has every side: stale almost everywhere.
awk -v w="$huge" -v h="$huge" 'BEGIN { row = sprintf("%*s", w, ""); gsub(/ /, "_", row) }
  /^x\r?$/ && !done { printf "m\r\n"; for (i = 0; i < h; i++) printf "%s\r\n", row; done = 1 } { print }' \
  "$work/computed/map_00000.map" >"$work/stale/map_00000.map"
for kind in computed stale; do
  "$build/src/render/bermifier-render" "$work/$kind" -o "$work/$kind.html" || broken "the $kind atlas failed"
done
# The load average over the last minute, once a measurement ends.
load_now() { cut -d' ' -f1 /proc/loadavg >"$1.load"; }
for ratio in 1 2; do
  browse load "$work/many.html" "$ratio" >"$work/load-$ratio"
  load_now "$work/load-$ratio"
  for kind in computed stale; do
    for keys in $key_modes; do
      browse redraw "$work/$kind.html" "$ratio" "$keys" >"$work/redraw-$kind-$ratio-$keys"
      load_now "$work/redraw-$kind-$ratio-$keys"
    done
  done
done
stale_hexes="$(grep -o 'stale in [0-9]* hexes' "$work/stale.html" | head -1)"

tool="$(printf '%s\n' "${tool_times[@]}" | median)"
atlas="$(printf '%s\n' "${atlas_times[@]}" | median)"
ratio="$(awk -v a="$atlas" -v t="$tool" 'BEGIN { printf "%.2f", a / t }')"
per_hex="$(awk -v b="$page_bytes" -v h="$hexes" 'BEGIN { printf "%.3f", b / h }')"
browser="$(awk '$1 == "browser" { print $2 }' "$work/load-1")"
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
verdict() { if [ "$(awk "BEGIN { print ($1) }")" = 1 ]; then echo met; else echo MISSED; fi; }

echo
echo "atlas benchmark: 4 maps of ${size}x${size} ($hexes hexes), $runs runs each, medians; $(nproc) CPUs; Chromium $browser"
echo "load average at the end (1, 5, 15 minutes): $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tool commit $(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD -- src || echo ' + uncommitted src changes')"
echo "  bermifier on the folder:     $tool s (runs $(printf '%s ' "${tool_times[@]}"))"
echo "  bermifier-render, its atlas: $atlas s (runs $(printf '%s ' "${atlas_times[@]}"))"
echo "  page: $page_bytes bytes"
echo "Targets:"
echo "  atlas time <= 1.5 x bermifier's: $ratio, $(verdict "$ratio <= 1.5")"
echo "  page size <= 2.5 bytes a hex: $per_hex, $(verdict "$per_hex <= 2.5")"
echo "$many maps of 40x40 and $many_pdt parameter files: page $(stat -c %s "$work/many.html") bytes"
for ratio in 1 2; do
  ready="$(value ready_ms "$work/load-$ratio")" memory="$(value memory_mb "$work/load-$ratio")"
  echo "  at ${ratio}x: ready in $ready ms, $(verdict "$ready <= 2000") (<= 2000);" \
    "+$memory MB, $(verdict "$memory <= 500") (<= 500); after scrolling through every map +$(value scrolled_mb "$work/load-$ratio") MB" \
    "(load $(cat "$work/load-$ratio.load"))"
done
echo "every redraw of a ${huge}x${huge} map within 16 ms (zoom steps in and out across every mode, pans at 7 zooms):"
for keys in $key_modes; do
  [ "$keys" = typed ] && echo " keys typed at once:" || echo " a key a frame:"
  for kind in stale computed; do
    for ratio in 1 2; do
      result="$work/redraw-$kind-$ratio-$keys"
      figures="$(awk '$1 == "draw_ms" { print $2 }' "$result" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%d redraws, median %s, 95th percentile %s, slowest %s", NR, v[int((NR + 1) / 2)], v[int(NR * 0.95)], v[NR] }')"
      slowest="${figures##* }"
      label="$kind"
      [ "$kind" = stale ] && label="stale ($stale_hexes)"
      echo "  $label at ${ratio}x, $(value keys "$result") keys: $figures ms, $(verdict "$slowest <= 16")" \
        "(load $(cat "$result.load"))"
    done
  done
done
