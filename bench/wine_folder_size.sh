#!/usr/bin/env bash
# The Windows build under Wine in a large folder: 1,000 maps among 1,000
# entries, then the same 1,000 maps among 100,000 entries (99,000 other
# files beside them). Wine looks every name that is not there up by reading
# the whole folder, so each such lookup a run makes per map costs the size
# of the folder. Target: the large folder within 3 × the small one's time.
#
#   bench/wine_folder_size.sh [RUNS]     (default 3 runs of each, medians)
#   EXE=/path/to/bermifier.exe bench/wine_folder_size.sh
#   ARGS="/B" bench/wine_folder_size.sh  (switches of the timed runs)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
exe=${EXE:-$PWD/build/windows/bermifier.exe}
[ -f "$exe" ] || { echo "no $exe: build the windows preset first" >&2; exit 2; }
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$PWD/build/wineprefix}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init </dev/null >/dev/null 2>&1 || true
  wineserver -w
fi
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

work=$(mktemp -d "${BENCH_TMP:-/tmp}/bermifier-wine-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A main map of 20 × 20 hexes, CR LF line ends.
map=$(python3 -c '
rows = ["".join("0123456789"[(x * 7 + y * 3) % 10] for x in range(20)) for y in range(20)]
print("\r\n".join(["1", "20 20 5"] + ["d"] * 22 + rows + ["x"]), end="\r\n")')

fill() {  # FOLDER OTHERS
  mkdir -p "$1"
  python3 - "$1" "$2" <<'PY'
import os, sys
folder, others = sys.argv[1], int(sys.argv[2])
for i in range(others):
    open(os.path.join(folder, "other-%06d.txt" % i), "wb").close()
PY
}

fresh_maps() {  # FOLDER
  python3 - "$1" "$map" <<'PY'
import os, sys
folder, text = sys.argv[1], sys.argv[2].encode()
for i in range(1000):
    with open(os.path.join(folder, "map_%05d.map" % i), "wb") as out:
        out.write(text)
PY
}

time_run() {  # FOLDER -> seconds
  fresh_maps "$1"
  sync
  local start end
  start=$(date +%s.%N)
  (cd "$1" && printf '\n\n\n\n' | wine "$exe" ${ARGS:-} >/dev/null 2>"$work/stderr") ||
    { echo "the run failed in $1:" >&2; cat "$work/stderr" >&2; exit 1; }
  end=$(date +%s.%N)
  grep -q '^m' "$1/map_00999.map" || { echo "a map was not processed in $1" >&2; exit 1; }
  echo "$end - $start" | bc
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

fill "$work/small" 0
fill "$work/large" 99000
small=() large=()
for ((i = 0; i < runs; i++)); do
  small+=("$(time_run "$work/small")")
  large+=("$(time_run "$work/large")")
done
s=$(printf '%s\n' "${small[@]}" | median)
l=$(printf '%s\n' "${large[@]}" | median)
ratio=$(echo "scale=2; $l / $s" | bc)
echo "1000 maps among 1,000 entries:   ${s} s (runs: ${small[*]})"
echo "1000 maps among 100,000 entries: ${l} s (runs: ${large[*]})"
verdict=$(echo "$ratio <= 3" | bc)
echo "wine folder size: ratio ${ratio} (target at most 3.00) $([ "$verdict" = 1 ] && echo met || echo MISSED)"
