#!/usr/bin/env bash
# Builds the release packages into build/packages:
#   bermifier-VERSION-win64.zip                 Windows (MinGW-w64 cross build)
#   bermifier-VERSION-Linux-MACHINE.tar.gz      any Linux (linked statically)
#   bermifier_VERSION_ARCH.deb                  Debian and its derivatives
# The version is the one in project(... VERSION ...) of CMakeLists.txt. Time
# stamps come from SOURCE_DATE_EPOCH, by default the date of the newest entry
# of CHANGELOG.md, so that one source tree gives the same bytes wherever it is
# packaged, from a clone or from a release archive without git history. Whoever
# publishes packages names themselves in BERMIFIER_MAINTAINER ("name
# <address>"); the project's own packages carry an address that takes no mail.
#
# Usage: scripts/package.sh [--check] [--tested]
#   --check   then checks the manual pages, the installed tree and every
#             package (lintian on the .deb), runs the packaged programs (the
#             Windows ones through Wine) on a copy of examples/demo/, builds
#             the packages a second time from a copy of the source tree
#             without git history, in other folders, and compares them,
#             checks README's pictures against what the programs draw, and
#             builds the programs without GoogleTest; this is what CI runs.
#   --tested  packages the .deb and the zip from build/posix and
#             build/windows, the builds scripts/test.sh has just built and
#             tested, so that they hold the very programs the tests ran;
#             only the portable archive is built anew.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
tested=false
for argument in "$@"; do
  case "$argument" in
    --check) check=true ;;
    --tested) tested=true ;;
    *) echo "usage: $0 [--check] [--tested]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh cmake ninja-build g++ g++-mingw-w64-x86-64-posix \
  dpkg-dev file zip unzip gzip
if $check; then
  scripts/install-deps.sh groff-base mandoc wine wine64 lintian python3-pefile make
fi

given_epoch=${SOURCE_DATE_EPOCH-}
if [ -z "${SOURCE_DATE_EPOCH-}" ]; then
  # As Debian takes it from its changelog: noon UTC of the newest entry's
  # day, the time its changelog gives, the same in a clone and in a release
  # archive without git history.
  released=$(sed -n 's/^## [0-9][^ ]* - \([0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\)$/\1/p' CHANGELOG.md | head -n 1)
  [ -n "$released" ] && SOURCE_DATE_EPOCH=$(date -u -d "$released 12:00:00 UTC" +%s) || {
    echo "package.sh: no dated entry (## VERSION - YYYY-MM-DD) in CHANGELOG.md to take the time stamps from:" \
      "set SOURCE_DATE_EPOCH" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH

out=build/packages
posix_build=build/pkg-posix
portable_build=build/pkg-portable
windows_build=build/pkg-windows
if $tested; then
  posix_build=build/posix
  windows_build=build/windows
fi

# Each package comes from a build made with its preset's settings, so that
# it holds the program the tests ran; only the tests themselves are left out.
# A build the tests ran in keeps its settings; only the maintainer is set.
# The others are configured as on a machine without GoogleTest, so that each
# of them also shows that the programs build there, the tests left out with
# a word why (kept in the build's configure.log).
package() {
  local preset=$1 dir=$2 packages=$3 maintainer=-UBERMIFIER_MAINTAINER
  shift 3
  [ -z "${BERMIFIER_MAINTAINER-}" ] || maintainer="-DBERMIFIER_MAINTAINER=$BERMIFIER_MAINTAINER"
  if [ "$dir" = build/posix ] || [ "$dir" = build/windows ]; then
    [ -f "$dir/CMakeCache.txt" ] || { echo "package.sh: no $dir: scripts/test.sh builds it" >&2; exit 1; }
    cmake -B "$dir" "$maintainer" >/dev/null
  else
    mkdir -p "$dir"
    cmake --preset "$preset" -B "$dir" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DBERMIFIER_GTEST_SOURCE="$PWD/$dir/no-googletest" "$maintainer" "$@" >"$dir/configure.log"
  fi
  cmake --build "$dir"
  cpack --config "$dir/CPackConfig.cmake" -B "$packages" >/dev/null
}

# All packages, into PACKAGES.
build_packages() {
  local packages=$1
  rm -rf "$packages"
  mkdir -p "$packages"
  package posix "$posix_build" "$packages"
  # The same objects as the Debian package's programs, linked statically.
  package posix "$portable_build" "$packages" -DBERMIFIER_PORTABLE=ON -DBERMIFIER_LIBRARIES_FROM="$PWD/$posix_build"
  package windows "$windows_build" "$packages"
  rm -rf "$packages/_CPack_Packages"
}

build_packages "$out"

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

# --- the same bytes again ----------------------------------------------------
# Built again from a copy of the source tree without git history (as a
# release archive is), in other folders: every package must come out byte
# for byte the same. It runs while the checks below run.
check_again() {
  local copy="$scratch/again" file name
  mkdir -p "$copy"
  tar -c --exclude=./build --exclude=./.git -f - . | tar -x -C "$copy"
  if ! (cd "$copy" && if [ -n "$given_epoch" ]; then export SOURCE_DATE_EPOCH="$given_epoch"; else unset SOURCE_DATE_EPOCH; fi &&
    scripts/package.sh) >"$scratch/again.log" 2>&1; then
    fail "the second build of the packages, from a copy without git history, failed"
    tail -n 20 "$scratch/again.log" >&2
  fi
  for file in "$zip_file" "$tgz_file" "$deb_file"; do
    name=${file##*/}
    if [ ! -f "$copy/$out/$name" ]; then
      fail "reproducible: the second build made no $name"
    elif cmp -s "$file" "$copy/$out/$name"; then
      pass "reproducible: $name ($(sha256sum <"$file" | cut -c1-16)...) the same from a copy without git history"
    else
      fail "reproducible: $name differs between $out and the copy without git history" \
        "($(sha256sum <"$file" | cut -c1-16)... and $(sha256sum <"$copy/$out/$name" | cut -c1-16)...)"
    fi
  done
}

# --- without GoogleTest ------------------------------------------------------
# README's "Building by hand" on a machine without GoogleTest: the configure
# step leaves the tests out with a word why, and the programs build. The
# build itself is the copy's Debian package build of check_again, configured
# the same way with its preset's settings: the same sources with the same
# flags, compiled once.
check_without_googletest() {
  local plain="$scratch/plain" packaged="$scratch/again/build/pkg-posix"
  if ! cmake -S . -B "$plain" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DBERMIFIER_GTEST_SOURCE="$scratch/no-googletest" >"$scratch/plain.log" 2>&1; then
    fail "without GoogleTest: cmake -S . -B build fails"
    tail -n 20 "$scratch/plain.log" >&2
  elif ! grep -q "GoogleTest not found" "$scratch/plain.log"; then
    fail "without GoogleTest: the configure step does not say that the tests are left out"
  elif ! grep -q "GoogleTest not found" "$packaged/configure.log" 2>/dev/null; then
    fail "without GoogleTest: the package build was not configured without GoogleTest"
  elif [ -x "$packaged/bermifier" ] && [ -x "$packaged/src/render/bermifier-render" ] &&
    [ ! -e "$packaged/tests" ]; then
    pass "without GoogleTest: the programs build, the tests are left out"
  else
    fail "without GoogleTest: no $packaged/bermifier or $packaged/src/render/bermifier-render, or tests built"
  fi
  rm -rf "$plain"
}

# The checks that build, started beside the others at the lowest CPU
# priority: they take what the others leave idle, and the programs the
# others run keep the CPU they need. They exit with the number of their
# failures, their lines shown at the end.
check_builds() {
  check_again
  check_without_googletest
  rm -rf "$scratch/again"
}
( renice -n 19 -p "$BASHPID" >/dev/null; failures=0; check_builds; exit "$failures" ) >"$scratch/check_builds.out" 2>&1 </dev/null &
builds=$!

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

# The oldest Linux that PROGRAM... run on, from their ABI notes, as README
# gives it.
kernel_floor() {
  readelf --notes "$@" | sed -n 's/.*OS: Linux, ABI: \([0-9.]*\).*/\1/p' | sort -uV | tail -n 1 | sed 's/\.0$//'
}

# The version resource of a Windows program, as "FIELD=VALUE" lines.
version_resource() {
  /usr/bin/python3 - "$1" <<'PYTHON'
import sys, pefile
pe = pefile.PE(sys.argv[1])
if not hasattr(pe, "VS_FIXEDFILEINFO"):
    sys.exit(0)
fixed = pe.VS_FIXEDFILEINFO[0]
words = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
print("fixed=%d.%d.%d.%d" % words)
for info in getattr(pe, "FileInfo", []):
    for entry in info:
        for table in getattr(entry, "StringTable", []):
            for key, value in table.entries.items():
                print("%s=%s" % (key.decode(), value.decode()))
PYTHON
}

# --- manual pages ----------------------------------------------------------
for page in doc/bermifier.1 doc/bermifier-render.1; do
  warnings=$(groff -ww -man -z "$page" 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] && pass "groff -ww $page: no warnings" || fail "groff -ww $page: $warnings"
  warnings=$(mandoc -T lint "$page" 2>&1) || true
  [ -z "$warnings" ] && pass "mandoc -T lint $page: no messages" || fail "mandoc -T lint $page: $warnings"
done

# Every manual page and its compressed copy under ROOT/share/man/man1.
has_manual_pages() {
  local what=$1 root=$2 page
  for page in bermifier.1 bermifier-render.1; do
    if [ ! -f "$root/share/man/man1/$page.gz" ]; then
      fail "$what: no share/man/man1/$page.gz"
    elif zcat "$root/share/man/man1/$page.gz" | cmp -s "doc/$page" -; then
      pass "$what: share/man/man1/$page.gz is doc/$page"
    else
      fail "$what: share/man/man1/$page.gz differs from doc/$page"
    fi
  done
}

# --- cmake --install ---------------------------------------------------------
cmake --install "$posix_build" --prefix "$scratch/prefix" >/dev/null
for program in bermifier bermifier-render; do
  [ -x "$scratch/prefix/bin/$program" ] && pass "install: bin/$program" || fail "install: no bin/$program"
done
has_manual_pages install "$scratch/prefix"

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
  for program in bermifier bermifier-render; do
    exe="$scratch/zip/$top/$program.exe"
    file -b "$exe" | grep -q "PE32+ executable.*x86-64" && pass "zip: $program.exe is a 64-bit Windows program" \
      || fail "zip: $program.exe is not a 64-bit Windows program: $(file -b "$exe")"
    # A user's Windows has no MinGW runtime: the program must be linked statically.
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | paste -sd ' ')
    if grep -qiE 'libstdc|libgcc|libwinpthread' <<<"$dlls"; then
      fail "zip: $program.exe needs MinGW runtime DLLs: $dlls"
    else
      pass "zip: $program.exe needs only system DLLs ($dlls)"
    fi
    # What Explorer shows in the program's Details.
    resource=$(version_resource "$exe")
    expected="fixed=$version.0 FileVersion=$version ProductVersion=$version ProductName=bermifier OriginalFilename=$program.exe"
    missing=""
    for line in $expected; do
      grep -qxF "$line" <<<"$resource" || missing="$missing $line"
    done
    [ -z "$missing" ] && pass "zip: $program.exe has the version resource of $version" \
      || fail "zip: $program.exe: the version resource lacks$missing (it holds: $(paste -sd ' ' <<<"$resource"))"
  done
  export WINEDEBUG=-all
  export WINEPREFIX="$PWD/build/wineprefix"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  runs_demo "zip-bermifier.exe" wine "$scratch/zip/$top/bermifier.exe"
fi

# --- Linux tar.gz ------------------------------------------------------------
top="bermifier-$version-Linux-$(uname -m)"
if [ ! -f "$tgz_file" ]; then
  fail "no $tgz_file"
else
  listing=$(tar -tzf "$tgz_file")
  for entry in README LICENSE bin/bermifier bin/bermifier-render share/man/man1/bermifier.1.gz \
    share/man/man1/bermifier-render.1.gz share/doc/bermifier/copyright share/doc/bermifier/changelog.gz; do
    grep -qx "$top/$entry" <<<"$listing" && pass "tar.gz: $entry" || fail "tar.gz: no $top/$entry"
  done
  mkdir -p "$scratch/tgz"
  tar -xzf "$tgz_file" -C "$scratch/tgz"
  root="$scratch/tgz/$top"
  has_manual_pages tar.gz "$root"
  cmp -s LICENSE "$root/LICENSE" && pass "tar.gz: LICENSE" || fail "tar.gz: LICENSE differs from the repository's"
  # Whatever glibc and C++ runtime the system it is copied to has.
  for program in bermifier bermifier-render; do
    needed=$(objdump -p "$root/bin/$program" | sed -n 's/^ *NEEDED *//p' | paste -sd ' ')
    if [ -n "$needed" ]; then
      fail "tar.gz: bin/$program needs shared libraries: $needed"
    elif ! file -b "$root/bin/$program" | grep -q "static-pie linked"; then
      fail "tar.gz: bin/$program is not a static position-independent program: $(file -b "$root/bin/$program")"
    else
      pass "tar.gz: bin/$program needs no shared library"
    fi
  done
  floor=$(kernel_floor "$root/bin/bermifier" "$root/bin/bermifier-render")
  grep -qF "kernel $floor or newer" "$root/README" \
    && pass "tar.gz: README says it needs Linux $floor" \
    || fail "tar.gz: README does not say that it needs Linux $floor: $(grep -i kernel "$root/README")"
  grep -qx "bermifier $version for Linux ($(uname -m))" "$root/README" \
    && pass "tar.gz: README names version $version" || fail "tar.gz: README does not name version $version"
  runs_demo "tar.gz-bermifier" "$root/bin/bermifier"
  # The C library linked in must behave as the system's: the end-to-end
  # suite of the POSIX build, where scripts/test.sh has built it, against it.
  e2e=build/posix/tests/e2e_tests
  if [ -x "$e2e" ]; then
    chmod go+rx "$scratch"  # some cases run the program as a second user
    # In one shard of the suite per core, as CTest runs it. A command the
    # shell starts in the background ignores the break key, and so would the
    # program under test: the suite's cases of the break key need it back.
    shards=$(nproc 2>/dev/null || echo 1)
    shard_pids=()
    for ((shard = 0; shard < shards; shard++)); do
      env --default-signal=INT,QUIT BERMIFIER_PROGRAM="$root/bin/bermifier" GTEST_TOTAL_SHARDS=$shards \
        GTEST_SHARD_INDEX=$shard "$e2e" --gtest_brief=1 </dev/null >"$scratch/e2e.$shard.log" 2>&1 &
      shard_pids+=($!)
    done
    e2e_status=0
    for pid in "${shard_pids[@]}"; do wait "$pid" || e2e_status=1; done
    if [ "$e2e_status" -eq 0 ]; then
      pass "tar.gz: bin/bermifier passes the end-to-end suite"
    else
      fail "tar.gz: bin/bermifier fails the end-to-end suite"
      for ((shard = 0; shard < shards; shard++)); do tail -n 30 "$scratch/e2e.$shard.log" >&2; done
    fi
  else
    echo "skipped: tar.gz: the end-to-end suite (no $e2e; scripts/test.sh builds it)"
  fi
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
  [ "$(field Section)" = utils ] && pass "deb: Section utils" || fail "deb: Section is '$(field Section)'"
  grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" && pass "deb: Maintainer" \
    || fail "deb: Maintainer is '$(field Maintainer)'"
  [ "$(field Description | wc -l)" -ge 2 ] && pass "deb: Description with summary and text" \
    || fail "deb: Description lacks its long text"
  for program in bermifier bermifier-render; do
    grep -qw -- "$program" <<<"$(field Description | tail -n +2)" && pass "deb: Description tells of $program" \
      || fail "deb: Description does not tell of $program"
  done
  grep -q 'libc6' <<<"$(field Depends)" && pass "deb: Depends $(field Depends)" \
    || fail "deb: Depends is '$(field Depends)'"
  [ -z "$(field Homepage)" ] && pass "deb: no Homepage" || fail "deb: Homepage is '$(field Homepage)'"
  contents=$(dpkg-deb --contents "$deb_file" | awk '{print $NF}')
  for entry in ./usr/bin/bermifier ./usr/bin/bermifier-render ./usr/share/doc/bermifier/copyright \
    ./usr/share/doc/bermifier/changelog.gz; do
    grep -qx "$entry" <<<"$contents" && pass "deb: $entry" || fail "deb: no $entry"
  done
  dpkg -x "$deb_file" "$scratch/root"
  has_manual_pages deb "$scratch/root/usr"
  # The changelog's newest entry is this version, from CHANGELOG.md.
  newest=$(zcat "$scratch/root/usr/share/doc/bermifier/changelog.gz" | head -n 1)
  [ "$newest" = "bermifier ($version) unstable; urgency=medium" ] && pass "deb: changelog of $version" \
    || fail "deb: the changelog starts with '$newest'"
  # Every tag of lintian, the pedantic and the merely informational ones too,
  # with its explanation; a tag it reports wrongly is overridden in the
  # package (cmake/lintian-overrides), with the reason, and shown as such.
  report=$(lintian --pedantic --display-info --show-overrides --info "$deb_file" 2>&1 |
    grep -v '^running with root privileges') || true
  sed 's/^/  lintian: /' <<<"${report:-(nothing to report)}"
  tags=$(grep -E '^[EWIPX]: ' <<<"$report" || true)
  if [ -n "$tags" ]; then
    fail "deb: lintian --pedantic --display-info reports tags neither fixed nor overridden:" $'\n'"$tags"
  else
    pass "deb: lintian --pedantic --display-info: every tag fixed or overridden with its reason"
  fi
  runs_demo "deb-bermifier" "$scratch/root/usr/bin/bermifier"
fi

# --- README's pictures -------------------------------------------------------
scripts/readme-pictures.sh --check "$posix_build" && pass "README's pictures are what the programs draw" \
  || fail "README's pictures differ from what the programs draw"

# The checks that ran beside the others.
status=0
wait "$builds" || status=$?
cat "$scratch/check_builds.out"
failures=$((failures + status))

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures failure(s)" >&2
  exit 1
fi
echo "package check: all passed"
