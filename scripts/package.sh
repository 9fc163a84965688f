#!/usr/bin/env bash
# Builds the release packages into build/packages:
#   bermifier-VERSION-win64.zip                 Windows (MinGW-w64 cross build)
#   bermifier-VERSION-Linux-MACHINE.tar.gz      Linux
#   bermifier_VERSION_ARCH.deb                  Debian and its derivatives
# The version is the one in project(... VERSION ...) of CMakeLists.txt.
#
# Usage: scripts/package.sh [--check]
#   --check  then checks the manual page, the installed tree and every
#            package, and runs the packaged programs (the Windows one through
#            Wine) on a copy of examples/demo/; this is what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1-}" in
  "") ;;
  --check) check=true ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

scripts/install-deps.sh cmake ninja-build g++ g++-mingw-w64-x86-64-posix \
  dpkg-dev file zip unzip
if $check; then
  scripts/install-deps.sh groff-base mandoc wine wine64
fi

out=build/packages
posix_build=build/pkg-posix
windows_build=build/pkg-windows

# Each package comes from a build made with its preset's settings, so that
# it holds the program the tests ran; only the tests themselves are left out.
package() {
  local preset=$1 dir=$2
  cmake --preset "$preset" -B "$dir" -DBERMIFIER_TESTS=OFF >/dev/null
  cmake --build "$dir"
  cpack --config "$dir/CPackConfig.cmake" -B "$out" >/dev/null
}

rm -rf "$out"
mkdir -p "$out"
package posix "$posix_build"
package windows "$windows_build"
rm -rf "$out/_CPack_Packages"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$posix_build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $posix_build" >&2; exit 1; }
arch=$(dpkg --print-architecture)
zip_file="$out/bermifier-$version-win64.zip"
tgz_file="$out/bermifier-$version-Linux-$(uname -m).tar.gz"
deb_file="$out/bermifier_${version}_$arch.deb"
echo "Packages of bermifier $version in $out:"
ls -1 "$out"

$check || exit 0

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Every line of the file ends in CR LF, the last one too, and no CR stands alone.
has_crlf_ends() {
  local file=$1 lf cr crlf
  [ -s "$file" ] || return 1
  lf=$(tr -cd '\n' <"$file" | wc -c)
  cr=$(tr -cd '\r' <"$file" | wc -c)
  crlf=$(grep -c $'\r$' "$file" || true)
  [ "$lf" -eq "$cr" ] && [ "$lf" -eq "$crlf" ] && [ "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')" = 0a ]
}

# Runs PROGRAM... on a fresh copy of the demo folder, unattended: the input
# is one ENTER for the maps prompt and the answer E (none) for the demo's map
# that already holds embankments; every later wait meets the end of the input.
# The run must end with status 0 after its last prompt, having rewritten maps
# and parameter files.
runs_demo() {
  local name=$1 status=0 file changed=0
  shift
  rm -rf "$scratch/demo-$name"
  cp -r examples/demo "$scratch/demo-$name"
  printf '\nE' >"$scratch/answers"
  (cd "$scratch/demo-$name" && "$@" <"$scratch/answers" >../"$name.out" 2>../"$name.err") || status=$?
  for file in examples/demo/*.map examples/demo/*.pdt; do
    cmp -s "$file" "$scratch/demo-$name/${file##*/}" || changed=$((changed + 1))
  done
  if [ "$status" -ne 0 ]; then
    fail "$name: the demo run ended with status $status"
    sed 's/^/  /' "$scratch/$name.err" >&2
  elif ! grep -q "Finished processing files" "$scratch/$name.out"; then
    fail "$name: the demo run did not reach its end"
  elif [ "$changed" -eq 0 ]; then
    fail "$name: the demo run changed no file"
  else
    pass "$name runs the demo folder ($changed files rewritten)"
  fi
}

# --- manual page -----------------------------------------------------------
warnings=$(groff -ww -man -z doc/bermifier.1 2>&1) || fail "groff failed on doc/bermifier.1"
[ -z "$warnings" ] && pass "groff -ww: no warnings" || fail "groff -ww: $warnings"
warnings=$(mandoc -T lint doc/bermifier.1 2>&1) || true
[ -z "$warnings" ] && pass "mandoc -T lint: no messages" || fail "mandoc -T lint: $warnings"

# --- cmake --install ---------------------------------------------------------
cmake --install "$posix_build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/bermifier" ] && pass "install: bin/bermifier" || fail "install: no bin/bermifier"
cmp -s doc/bermifier.1 "$scratch/prefix/share/man/man1/bermifier.1" \
  && pass "install: share/man/man1/bermifier.1" || fail "install: no share/man/man1/bermifier.1"

# --- Windows zip -------------------------------------------------------------
top="bermifier-$version-win64"
if [ ! -f "$zip_file" ]; then
  fail "no $zip_file"
else
  listing=$(unzip -Z1 "$zip_file")
  for entry in bermifier.exe bermifier-render.exe README.txt LICENSE.txt; do
    grep -qx "$top/$entry" <<<"$listing" && pass "zip: $entry" || fail "zip: no $top/$entry"
  done
  unzip -q "$zip_file" -d "$scratch/zip"
  for text in README.txt LICENSE.txt; do
    has_crlf_ends "$scratch/zip/$top/$text" && pass "zip: $text has CR LF line ends" \
      || fail "zip: $text does not end every line in CR LF"
  done
  grep -q "bermifier $version" "$scratch/zip/$top/README.txt" \
    && pass "zip: README.txt names version $version" || fail "zip: README.txt does not name version $version"
  exe="$scratch/zip/$top/bermifier.exe"
  file -b "$exe" | grep -q "PE32+ executable.*x86-64" && pass "zip: bermifier.exe is a 64-bit Windows program" \
    || fail "zip: bermifier.exe is not a 64-bit Windows program: $(file -b "$exe")"
  # A user's Windows has no MinGW runtime: the program must be linked statically.
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | paste -sd ' ')
  if grep -qiE 'libstdc|libgcc|libwinpthread' <<<"$dlls"; then
    fail "zip: bermifier.exe needs MinGW runtime DLLs: $dlls"
  else
    pass "zip: bermifier.exe needs only system DLLs ($dlls)"
  fi
  export WINEDEBUG=-all
  export WINEPREFIX="$PWD/build/wineprefix"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  runs_demo "zip-bermifier.exe" wine "$exe"
fi

# --- Linux tar.gz ------------------------------------------------------------
top="bermifier-$version-Linux-$(uname -m)"
if [ ! -f "$tgz_file" ]; then
  fail "no $tgz_file"
else
  listing=$(tar -tzf "$tgz_file")
  for entry in bin/bermifier bin/bermifier-render share/man/man1/bermifier.1 share/doc/bermifier/copyright; do
    grep -qx "$top/$entry" <<<"$listing" && pass "tar.gz: $entry" || fail "tar.gz: no $top/$entry"
  done
fi

# --- Debian package ----------------------------------------------------------
if [ ! -f "$deb_file" ]; then
  fail "no $deb_file"
elif ! dpkg-deb --info "$deb_file" >/dev/null; then
  fail "deb: dpkg-deb --info rejects $deb_file"
else
  pass "deb: dpkg-deb --info"
  field() { dpkg-deb --field "$deb_file" "$1"; }
  [ "$(field Package)" = bermifier ] && pass "deb: Package" || fail "deb: Package is '$(field Package)'"
  [ "$(field Version)" = "$version" ] && pass "deb: Version $version" || fail "deb: Version is '$(field Version)'"
  [ "$(field Architecture)" = "$arch" ] && pass "deb: Architecture $arch" || fail "deb: Architecture is '$(field Architecture)'"
  [ "$(field Section)" = games ] && pass "deb: Section" || fail "deb: Section is '$(field Section)'"
  grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" && pass "deb: Maintainer" \
    || fail "deb: Maintainer is '$(field Maintainer)'"
  [ "$(field Description | wc -l)" -ge 2 ] && pass "deb: Description with summary and text" \
    || fail "deb: Description lacks its long text"
  grep -q 'libc6' <<<"$(field Depends)" && pass "deb: Depends $(field Depends)" \
    || fail "deb: Depends is '$(field Depends)'"
  [ -z "$(field Homepage)" ] && pass "deb: no Homepage" || fail "deb: Homepage is '$(field Homepage)'"
  contents=$(dpkg-deb --contents "$deb_file" | awk '{print $NF}')
  for entry in ./usr/bin/bermifier ./usr/bin/bermifier-render ./usr/share/man/man1/bermifier.1 ./usr/share/doc/bermifier/copyright; do
    grep -qx "$entry" <<<"$contents" && pass "deb: $entry" || fail "deb: no $entry"
  done
  dpkg -x "$deb_file" "$scratch/root"
  cmp -s doc/bermifier.1 "$scratch/root/usr/share/man/man1/bermifier.1" \
    && pass "deb: the manual page is doc/bermifier.1" || fail "deb: the manual page differs from doc/bermifier.1"
  runs_demo "deb-bermifier" "$scratch/root/usr/bin/bermifier"
fi

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures failure(s)" >&2
  exit 1
fi
echo "package check: all passed"
