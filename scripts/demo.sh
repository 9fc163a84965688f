#!/usr/bin/env bash
# Builds bermifier and bermifier-render (build/posix/bermifier and
# build/posix/src/render/bermifier-render) with all that `cmake --install
# build/posix` installs, and runs bermifier on a fresh copy of examples/demo/.
# The build shows its progress; a build that fails shows the compiler's error.
# With standard input not a terminal, the run gets the answers of README's
# example session: ENTER at each wait and y at the question.
# Usage: scripts/demo.sh [switches]   (default: /V /B)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++

log=build/demo-configure.log
mkdir -p build
echo "Building bermifier and bermifier-render in build/posix (the first build takes a minute or two)..."
if ! cmake --preset posix -DBERMIFIER_TESTS=OFF >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo.sh: the build could not be configured (above)" >&2
  exit 1
fi
# Ninja's own progress: one line that counts up on a terminal, a line a step
# otherwise; a failing step prints its command and the compiler's messages.
if ! cmake --build --preset posix; then
  echo "demo.sh: the build failed (the compiler's messages are above)" >&2
  exit 1
fi

rm -rf build/demo
cp -r examples/demo build/demo
cd build/demo
[ $# -gt 0 ] || set -- /V /B
echo "Running bermifier $* in $(pwd)"
if [ -t 0 ]; then
  exec ../posix/bermifier "$@"
fi
echo "Standard input is not a terminal: answering as README's example session does, ENTER at each wait and y at the question."
exec ../posix/bermifier "$@" < <(printf '\ny')
