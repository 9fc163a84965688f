#!/usr/bin/env bash
# Builds the POSIX build under AddressSanitizer and UndefinedBehaviorSanitizer
# (preset "asan", folder build/asan, clang; the fuzz targets of
# scripts/fuzz.sh are built with it) and runs every unit and end-to-end test
# in it. A sanitizer report from any process, the tests' own or a program
# they start, fails the run: reports go to files that are checked at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++ clang libclang-rt-dev libgtest-dev googletest </dev/null

reports="$PWD/build/asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

# Leak detection stops the world through ptrace, which some containers forbid;
# there it would fail every run, so it is left off where a probe shows that.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'int main() { return 0; }\n' >"$probe/probe.cpp"
leaks=0
if g++ -fsanitize=address "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null &&
  ASAN_OPTIONS=detect_leaks=1 "$probe/probe" >/dev/null 2>&1; then
  leaks=1
else
  echo "sanitize: leak detection does not work here; running without it"
fi
export ASAN_OPTIONS="detect_leaks=$leaks${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

cmake --preset asan >/dev/null
cmake --build --preset asan
. scripts/symbolizer.sh
status=0
ctest --preset asan -j "$(nproc 2>/dev/null || echo 2)" </dev/null || status=$?

if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitize: sanitizer reports:"
  for report in "$reports"/*; do
    echo "---- $report"
    cat "$report"
  done
  exit 1
fi
exit "$status"
