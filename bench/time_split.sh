#!/usr/bin/env bash
# Where the time of a run goes, for one folder of maps:
#
#   bench/time_split.sh COUNT WIDTH HEIGHT [RUNS]
#
# start-up: the median run in an empty folder (start, banner, scans, end);
# reading, writing, file calls (open, close, stat, rename) and flushing: time
# spent in those system calls (perf trace, the median of RUNS runs);
# splitting and computing: the program's own CPU time in the functions that
# split lines and that decode, compute and write the embankments (perf
# record, sampled every 20 µs of CPU). The rest is what none of these covers:
# allocation, copies, page faults, the kernel's work outside those calls, and
# the sampling's error. Needs perf; pins to BENCH_CPUS (by default the last
# two CPUs this script may use). Set TOOL to split another program, and
# SPLIT_SYMBOLS=FILE to keep the samples by function.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
count="$1" width="$2" height="$3" runs="${4:-7}"
tool="${TOOL:-$build/bermifier}"
generate="$build/bench/generate_scenario"
[ -x "$generate" ] || { echo "run bench/run_bench.sh --quick first, to build the helpers" >&2; exit 1; }
cpus="${BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; c++) print c }' | tail -2 | paste -sd,)}"
work="$(mktemp -d "${BENCH_TMP:-/tmp}/bermifier-split.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$generate" "$work/source" "$count" "$width" "$height" 20240601
mkdir -p "$work/empty"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure="$build/bench/bench_measure"
wall() {  # seconds of one run of the tool in folder $1
  taskset -c "$cpus" "$measure" "$work/result" -C "$1" -- "$tool" </dev/null >/dev/null 2>&1
  cut -d' ' -f1 "$work/result"
}
fresh() { rm -rf "$work/run" && cp -r "$work/source" "$work/run" && sync; }

startup=$(for i in $(seq 21); do wall "$work/empty"; done | median)
total=$(for i in $(seq "$runs"); do fresh; wall "$work/run"; done | median)

# System calls: wall time per call kind in each traced run; the median run's.
rm -f "$work"/trace.*
for i in $(seq "$runs"); do
  fresh
  (cd "$work/run" && perf trace -s -o "$work/trace.$i" -- taskset -c "$cpus" "$tool" </dev/null >/dev/null 2>&1)
done
syscalls() {  # median over the runs of the ms spent in the named calls
  for trace in "$work"/trace.*; do
    awk -v names="$1" 'BEGIN { n = split(names, list, ","); for (i = 1; i <= n; i++) want[list[i]] = 1 }
      want[$1] && $2 ~ /^[0-9]+$/ { sum += $4 } END { printf "%.3f\n", sum }' "$trace"
  done | median
}
reading=$(syscalls read,pread64)
writing=$(syscalls write,writev,pwrite64)
filecalls=$(syscalls openat,close,rename,renameat,renameat2,link,linkat,unlink,newfstatat,fstat,access,fchmod,fchown,getdents64)
flushing=$(syscalls fsync,fdatasync)

# The program's own CPU time by function, sampled across the runs.
runner="$work/runner.sh"
cat >"$runner" <<EOF
for i in \$(seq $runs); do rm -rf "$work/run"; cp -r "$work/source" "$work/run"; (cd "$work/run" && "$tool" </dev/null >/dev/null 2>&1); done
EOF
perf record -q -e cpu-clock -c 20000 -o "$work/perf.data" -- taskset -c "$cpus" bash "$runner" >/dev/null 2>&1
comm="$(basename "$tool" | cut -c1-15)"
perf report -i "$work/perf.data" --stdio -n --sort comm,dso,sym 2>/dev/null | awk -v comm="$comm" '$3 == comm' >"$work/symbols" || true
[ -z "${SPLIT_SYMBOLS:-}" ] || cp "$work/symbols" "$SPLIT_SYMBOLS"
cpu_ms() {  # ms per run of the samples whose symbol matches the pattern
  awk -v pattern="$1" -v runs="$runs" '$2 ~ /^[0-9]+$/ && $5 == "[.]" {
      symbol = substr($0, index($0, "[.] ") + 4); gsub(/\(anonymous namespace\)::/, "", symbol)
      sub(/\(.*/, "", symbol); sub(/^.*::/, "", symbol); sub(/ +$/, "", symbol)
      if (symbol ~ pattern) sum += $2
    } END { printf "%.2f", sum * 0.02 / runs }' "$work/symbols"
}
# Inlined helpers count with the function they sit in: load once split as it read.
splitting=$(cpu_ms '^(splitLines|linesFromBytes|parseLines|load|feed|putLength|__memchr_avx2|__memchr_evex|memchr|utf16ToUtf8)$')
computing=$(cpu_ms '^(computeEmbankments|decodeElevations|rejectShortRows|writeSection|rewriteMap|contribution|hexDigitValue|find|equalIgnoringCase|get|replace|insertAll|cursorAt|nextLine|savedPieces|processMapFile|patchPdtFile|replaceWord)$')

awk -v name="${count}x${width}x${height}" -v total="$total" -v startup="$startup" -v reading="$reading" \
  -v splitting="$splitting" -v computing="$computing" -v writing="$writing" -v filecalls="$filecalls" \
  -v flushing="$flushing" 'BEGIN {
    t = total * 1000; s = startup * 1000
    rest = t - s - reading - splitting - computing - writing - filecalls - flushing
    printf "%s: %.2f ms = start-up %.2f + reading %.2f + splitting %.2f + computing %.2f + writing %.2f + file calls %.2f + flushing %.2f + rest %.2f\n",
      name, t, s, reading, splitting, computing, writing, filecalls, flushing, rest
  }'
