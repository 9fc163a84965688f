#!/usr/bin/env bash
# Installs what is missing, builds the POSIX and the Windows build, and runs
# every test: unit tests of both builds, and the end-to-end suite against
# both programs (the Windows one through Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++ libgtest-dev googletest \
  g++-mingw-w64-x86-64-posix wine wine64

export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/wineprefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi

cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

cmake --preset posix -DBERMIFIER_TESTS=ON -DBERMIFIER_WINDOWS_PROGRAM="$PWD/build/windows/bermifier.exe" >/dev/null
cmake --build --preset posix
ctest --preset posix
