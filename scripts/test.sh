#!/usr/bin/env bash
# Installs what is missing, builds the Windows and the POSIX build, and runs
# every test: unit tests of both builds, the end-to-end suite against both
# programs (the Windows one through Wine, in a prefix of its own), the whole
# suite again under AddressSanitizer and UBSan, the fuzz targets for a bounded
# time, and the checks of the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++ libgtest-dev googletest \
  g++-mingw-w64-x86-64-posix wine wine64 librsvg2-bin zlib1g-dev \
  chromium chromium-driver python3-selenium strace unicode-data

jobs=$(nproc 2>/dev/null || echo 2)
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/wineprefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # No offer to install Mono or Gecko: the tests need neither.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init </dev/null >/dev/null 2>&1 || true
  wineserver -w
  # As on Windows, a name that starts with a dot is not a hidden file.
  wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f </dev/null >/dev/null 2>&1
  wineserver -w
fi
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# One Wine server and its services for a series of runs, started with no
# pipe of ours: whatever holds a test's output pipe keeps CTest waiting.
wine_up() {
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
wine_up
ctest --preset windows -j "$jobs"
# The viewer the Windows build starts: the system folder is searched first.
cp build/windows/tests/stub_notepad.exe "$WINEPREFIX/drive_c/windows/system32/notepad.exe"

cmake --preset posix -DBERMIFIER_TESTS=ON -DBERMIFIER_WINDOWS_PROGRAM="$PWD/build/windows/bermifier.exe" \
  -DBERMIFIER_WINEPREFIX="$WINEPREFIX" \
  -DBERMIFIER_WINDOWS_RENDER="$PWD/build/windows/src/render/bermifier-render.exe" >/dev/null
cmake --build --preset posix -j "$jobs"
wine_up
ctest --preset posix -j "$jobs"
# CTest keeps a passing test's output in its log: show the summaries of the
# fault and crash matrices, of the power-cut check and of the comparison of
# the two builds.
awk '/Testing: /{test=$NF} /^((windows )?(fault|crash) matrix|power cut|builds agree):/ && test !~ /planted/{print test ": " $0}' build/posix/Testing/Temporary/LastTest.log

scripts/sanitize.sh
scripts/fuzz.sh "${BERMIFIER_FUZZ_SECONDS:-30}"
scripts/package.sh --check
