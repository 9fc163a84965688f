#!/usr/bin/env bash
# Times the folder atlas against a run of bermifier on the same folder (4
# maps of 2000x2000 hexes), measures the page's size per hex, and the first
# draw and the zoom steps of a 2000x2000 map in headless Chromium from the
# page's own performance marks. A report, not a test: a missed target is
# printed; only a broken run gives a non-zero status.
#
# Usage: bench/atlas_bench.sh [--quick]
#   RUNS=n         timed runs of each program (default 5, at least 5)
#   BENCH_TMP=dir  where the folders go (default /tmp)
#   --quick        maps of 400x400, to check the script itself
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
runs="${RUNS:-5}"
size=2000
if [ "${1:-}" = "--quick" ]; then size=400; else [ "$runs" -ge 5 ] || runs=5; fi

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
grep -c 'data-outcome="section-added"' "$work/atlas.html" | grep -qx 4 || broken "the atlas does not predict four sections"

# One map for the browser: the first draw of a whole 2000x2000 map.
mkdir -p "$work/one"
cp "$(ls "$work/source"/*.map | head -1)" "$work/one/"
"$build/src/render/bermifier-render" "$work/one" -o "$work/one.html" || broken "the one-map atlas failed"
/usr/bin/python3 "$repo/bench/atlas_browser.py" "$work/one.html" >"$work/browser" || broken "the browser run failed"

tool="$(printf '%s\n' "${tool_times[@]}" | median)"
atlas="$(printf '%s\n' "${atlas_times[@]}" | median)"
ratio="$(awk -v a="$atlas" -v t="$tool" 'BEGIN { printf "%.2f", a / t }')"
per_hex="$(awk -v b="$page_bytes" -v h="$hexes" 'BEGIN { printf "%.3f", b / h }')"
first="$(awk '$1 == "first_draw_ms" { print $2 }' "$work/browser")"
zoom_max="$(awk '$1 == "zoom_ms" { print $2 }' "$work/browser" | sort -g | tail -1)"
zoom_median="$(awk '$1 == "zoom_ms" { print $2 }' "$work/browser" | median)"
zoom_steps="$(grep -c '^zoom_ms' "$work/browser")"
browser="$(awk '$1 == "browser" { print $2 }' "$work/browser")"
verdict() { if [ "$(awk "BEGIN { print ($1) }")" = 1 ]; then echo met; else echo MISSED; fi; }

echo
echo "atlas benchmark: 4 maps of ${size}x${size} ($hexes hexes), $runs runs each, medians; $(nproc) CPUs; Chromium $browser"
echo "tool commit $(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD -- src || echo ' + uncommitted src changes')"
echo "  bermifier on the folder:     $tool s (runs $(printf '%s ' "${tool_times[@]}"))"
echo "  bermifier-render, its atlas: $atlas s (runs $(printf '%s ' "${atlas_times[@]}"))"
echo "  page: $page_bytes bytes"
echo "  first full draw of a ${size}x${size} map: $first ms; zoom steps: $zoom_steps, median $zoom_median ms, slowest $zoom_max ms"
echo "Targets:"
echo "  atlas time <= 1.5 x bermifier's: $ratio, $(verdict "$ratio <= 1.5")"
echo "  page size <= 2.5 bytes a hex: $per_hex, $(verdict "$per_hex <= 2.5")"
echo "  first full draw < 1500 ms: $first ms, $(verdict "$first < 1500")"
echo "  every zoom step < 50 ms: slowest $zoom_max ms, $(verdict "$zoom_max < 50")"
