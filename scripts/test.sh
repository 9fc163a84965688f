#!/usr/bin/env bash
# Installs what is missing, builds the Windows and the POSIX build, and runs
# every test: unit tests of both builds, the end-to-end suite against both
# programs (the Windows one through Wine, in a prefix of its own), the whole
# suite again under AddressSanitizer and UBSan, the fuzz targets for a bounded
# time, and the checks of the packages. At the end it prints how long each
# step took, and when it ran.
#
# Each build after the first runs beside the tests of the build before it, at
# the lowest CPU priority: the tests keep the CPU they need, and the build
# takes what they leave idle while they wait on terminals, pipes and Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# All at once, for the steps that run side by side: two installs at the same
# time would meet at the package manager's lock.
scripts/install-deps.sh cmake ninja-build g++ libgtest-dev googletest \
  g++-mingw-w64-x86-64-posix wine wine64 librsvg2-bin zlib1g-dev \
  clang libclang-rt-dev chromium chromium-driver python3-selenium strace unicode-data \
  dpkg-dev file zip unzip gzip groff-base mandoc lintian python3-pefile make

jobs=$(nproc 2>/dev/null || echo 2)
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/wineprefix"
mkdir -p build

# --- steps and their times -----------------------------------------------------
times=build/test-times
: >"$times"
origin=$(date +%s.%N)
declare -A running

# waited_cpu VAR: sets VAR to the CPU time, in hundredths of a second, that
# the processes this shell has waited for took (user and system). Read in
# this very shell: a command substitution would read its own subshell.
ticks=$(getconf CLK_TCK)
waited_cpu() {
  local fields
  read -r -a fields <"/proc/$BASHPID/stat"
  # Fields 16 and 17, after a name without spaces ("bash").
  printf -v "$1" %d $(((fields[15] + fields[16]) * 100 / ticks))
}

# step NAME COMMAND...: runs COMMAND as the step NAME and notes when it began
# and ended, how, and the CPU time its processes took (a daemon such as the
# Wine server is not waited for by the step, so not counted).
step() {
  local name=$1 began status=0 cpu cpu_after
  shift
  began=$(date +%s.%N)
  waited_cpu cpu
  "$@" || status=$?
  waited_cpu cpu_after
  echo "$name $began $(date +%s.%N) $status $((cpu_after - cpu)) ${beside_mark-}" >>"$times"
  return "$status"
}

# beside NAME COMMAND...: starts the step in the background, at the lowest
# priority, its output kept in build/test-logs/NAME.log; joined NAME waits for
# it, shows its output and fails when it failed.
mkdir -p build/test-logs
beside() {
  local name=$1
  shift
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    beside_mark="&"
    step "$name" "$@"
  ) </dev/null >"build/test-logs/$name.log" 2>&1 &
  running[$name]=$!
}
joined() {
  local status=0
  wait "${running[$1]}" || status=$?
  unset "running[$1]"
  echo "---- $1 (beside the step before it; build/test-logs/$1.log)"
  cat "build/test-logs/$1.log"
  [ "$status" -eq 0 ] || { echo "test.sh: $1 failed" >&2; return "$status"; }
}

# The table of the steps, on the way out whatever the outcome.
split() {
  local status=$?
  for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
  echo
  echo "Time split: step, & if it ran beside the others at low priority, start and end (seconds"
  echo "from the start of the test command), length, and CPU seconds its processes took:"
  awk -v origin="$origin" -v now="$(date +%s.%N)" '
    { printf "  %-16s %-1s %7.1f %7.1f %7.1f %7.1f%s\n", $1, $6, $2 - origin, $3 - origin, $3 - $2, $5 / 100, ($4 == 0 ? "" : "  FAILED"); cpu += $5 }
    END { printf "  %-34s %7.1f %7.1f\n", "total", now - origin, cpu / 100 }' "$times"
  exit "$status"
}
trap split EXIT

# --- the steps -----------------------------------------------------------------
make_prefix() {
  [ ! -f "$WINEPREFIX/system.reg" ] || return 0
  mkdir -p "$WINEPREFIX"
  # No offer to install Mono or Gecko: the tests need neither.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init </dev/null >/dev/null 2>&1 || true
  wineserver -w
  # As on Windows, a name that starts with a dot is not a hidden file.
  wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f </dev/null >/dev/null 2>&1
  wineserver -w
}

# One Wine server and its services for a series of runs, started with no
# pipe of ours: whatever holds a test's output pipe keeps CTest waiting.
wine_up() {
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

windows_tests() {
  wine_up
  ctest --preset windows -j "$jobs"
  # The viewer the Windows build starts: the system folder is searched first.
  cp build/windows/tests/stub_notepad.exe "$WINEPREFIX/drive_c/windows/system32/notepad.exe"
}

posix_tests() {
  wine_up
  ctest --preset posix -j "$jobs"
  # CTest keeps a passing test's output in its log: show the summaries of the
  # fault and crash matrices, of the power-cut check and of the comparison of
  # the two builds.
  awk '/Testing: /{test=$NF} /^((windows )?(fault|crash) matrix|power cut|builds agree):/ && test !~ /planted/{print test ": " $0}' \
    build/posix/Testing/Temporary/LastTest.log
}

beside wine-prefix make_prefix
step windows-build build_preset windows
joined wine-prefix

beside posix-build build_preset posix -DBERMIFIER_TESTS=ON -DBERMIFIER_WINDOWS_PROGRAM="$PWD/build/windows/bermifier.exe" \
  -DBERMIFIER_WINEPREFIX="$WINEPREFIX" \
  -DBERMIFIER_WINDOWS_RENDER="$PWD/build/windows/src/render/bermifier-render.exe"
step windows-tests windows_tests
joined posix-build

# What the sanitizers watch in the end-to-end suite is the program under
# test: the suite's own test program is the POSIX build's. The sanitizer
# build also builds the fuzz targets.
beside asan-build build_preset asan -DBERMIFIER_E2E_DRIVER="$PWD/build/posix/tests/e2e_tests"
step posix-tests posix_tests
joined asan-build

beside packages scripts/package.sh --tested
step asan-tests scripts/sanitize.sh
joined packages

# Each fuzzer keeps a core for its time; the package check takes what the
# last of them leave, then the rest.
beside package-check scripts/package.sh --tested --check
step fuzz scripts/fuzz.sh "${BERMIFIER_FUZZ_SECONDS:-30}"
joined package-check
