#!/usr/bin/env bash
# Builds bermifier and bermifier-render (build/posix/bermifier and
# build/posix/src/render/bermifier-render) and runs bermifier on a fresh copy
# of examples/demo/.
# Usage: scripts/demo.sh [switches]   (default: /V /B)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++
echo "Building bermifier and bermifier-render in build/posix (the first build takes a minute or two)..."
cmake --preset posix -DBERMIFIER_TESTS=OFF >/dev/null
cmake --build --preset posix --target bermifier bermifier-render >/dev/null
rm -rf build/demo
cp -r examples/demo build/demo
cd build/demo
[ $# -gt 0 ] || set -- /V /B
echo "Running bermifier $* in $(pwd)"
../posix/bermifier "$@"
