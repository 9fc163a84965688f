#!/usr/bin/env bash
# Draws README's pictures of crossing.map with the built programs: before
# bermifier ran (its elevations only) and after (the section bermifier
# wrote), on a fresh copy of examples/demo/; and the screenshot of its atlas.
#   scripts/readme-pictures.sh [--check] [BUILD]
# BUILD is a build folder of the native programs (default build/posix).
# Without --check the pictures in docs/images/ are replaced; with it they are
# compared with the ones drawn, and any difference fails.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
if [ "${1-}" = --check ]; then
  check=true
  shift
fi
build=${1:-build/posix}
for program in "$build/bermifier" "$build/src/render/bermifier-render"; do
  [ -x "$program" ] || { echo "readme-pictures: no $program; build it first" >&2; exit 2; }
done
build=$(cd "$build" && pwd)
render="$build/src/render/bermifier-render"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r examples/demo "$scratch/demo"
"$render" "$scratch/demo/crossing.map" --elevations -o "$scratch/demo-before.svg"
# One ENTER for the maps prompt and E (none) for the map that already holds
# a section; every later wait meets the end of the input.
(cd "$scratch/demo" && printf '\nE' | "$build/bermifier" >/dev/null)
"$render" "$scratch/demo/crossing.map" -o "$scratch/demo-after.svg"

# Side by side or one under the other, the two must show hexes of one size.
width() { sed -n '1s/.* width="\([^"]*\)".*/\1/p' "$1"; }
if [ "$(width "$scratch/demo-before.svg")" != "$(width "$scratch/demo-after.svg")" ]; then
  echo "readme-pictures: the pictures differ in width" \
    "($(width "$scratch/demo-before.svg") and $(width "$scratch/demo-after.svg"))" >&2
  exit 1
fi

# The atlas screenshot of README and the guide: the browser test's demo case
# takes it, in headless Chromium, on the example folder after a run with one
# hill raised.
pictures="demo-before.svg demo-after.svg"
if [ -x /usr/bin/chromium ] && [ -x /usr/bin/chromedriver ]; then
  ATLAS_TEST_OUTPUT="$scratch" BERMIFIER_RENDER="$render" BERMIFIER_PROGRAM="$build/bermifier" \
    /usr/bin/python3 tests/atlas/browser_test.py AtlasInBrowser.test_demo_folder_after_a_run_and_an_edit \
    >"$scratch/screenshot.log" 2>&1 || { cat "$scratch/screenshot.log" >&2; exit 1; }
  pictures="$pictures atlas-demo.png"
else
  echo "readme-pictures: no /usr/bin/chromium and chromedriver: docs/images/atlas-demo.png left as it is" >&2
fi

status=0
for picture in $pictures; do
  if ! $check; then
    cp "$scratch/$picture" "docs/images/$picture"
  elif cmp -s "$scratch/$picture" "docs/images/$picture"; then
    echo "ok: docs/images/$picture is what the programs draw"
  else
    echo "FAIL: docs/images/$picture differs from what the programs draw;" \
      "scripts/readme-pictures.sh makes it anew" >&2
    status=1
  fi
done
exit $status
