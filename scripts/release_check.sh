#!/usr/bin/env bash
# Checks what users get, from the last commit, all of it in scratch folders: scripts/package.sh
# run in two clones of HEAD, one after the other, must give the same bytes; lintian must pass the
# .deb without an error or a warning; the programs must carry their hardening; each package must
# hold what it should, the readmes for its users among it, and the unpacked program must start.
# Last, a tiny run of the benchmark.
# Takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.bash
need "${PACKAGING_PACKAGES[@]}" lintian faketime unzip python3 strace

# The second clone goes on another file system where there is one (/dev/shm), which lists a
# folder's entries in another order.
scratch=$(mktemp -d)
other=$scratch
trap 'rm -rf "$scratch" "$other"' EXIT
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$scratch")" ]; then
  other=$(mktemp -d -p /dev/shm)
fi

fail() {
  echo "release check: $*" >&2
  exit 1
}

# expect LISTING PATH...: each PATH is a line of LISTING.
expect() {
  local listing=$1
  shift
  for path in "$@"; do
    grep -qxF -- "$path" <<<"$listing" || fail "missing $path in: $listing"
  done
}

head=$(git rev-parse HEAD)
git diff --quiet HEAD ||
  echo "release check: checks the commit $head; the changes not committed are not part of it" >&2

# clone DIR: a checkout of HEAD in DIR.
clone() {
  git clone -q --no-checkout . "$1"
  git -C "$1" checkout -q --detach "$head"
}

# The second build differs from the first in every way the packages must not show: the path and
# the file system of its checkout and of its staging folders (TMPDIR), the umask it was checked
# out with, the clock (400 days on), the time zone and the locale.
one=$scratch/one/veltram
two=$other/the-second-clone/of/veltram
clone "$one"
"$one/scripts/package.sh" "$scratch/packages-one"
(
  umask 077
  clone "$two"
  TMPDIR=$other TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 faketime -f +400d \
    "$two/scripts/package.sh" "$other/packages-two"
)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$one/build/release/CMakeCache.txt")
deb=veltram_${version}_amd64.deb
tarball=veltram-${version}-Linux.tar.gz
zip=veltram-${version}-win32.zip
[ "$(cd "$scratch/packages-one" && LC_ALL=C ls)" = "$(printf '%s\n' SHA256SUMS "$tarball" "$zip" "$deb")" ] ||
  fail "package.sh wrote: $(ls "$scratch/packages-one")"
(cd "$scratch/packages-one" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"

echo "== the same bytes from both clones"
for file in "$deb" "$tarball" "$zip" SHA256SUMS; do
  cmp -- "$scratch/packages-one/$file" "$other/packages-two/$file" ||
    fail "$file differs between the two clones"
done
for program in release/veltram release-win32/veltram.exe; do
  cmp -- "$one/build/$program" "$two/build/$program" ||
    fail "build/$program differs between the two clones"
  ! grep -qF -- "$one" "$one/build/$program" || fail "build/$program holds the path it was built in"
done
cat "$scratch/packages-one/SHA256SUMS"

echo "== lintian"
lintian --fail-on error,warning --display-info "$scratch/packages-one/$deb" ||
  fail "lintian found errors or warnings in $deb"

echo "== hardening"
program=$one/build/release/veltram
# Each tool's whole output is taken first: grep -q stops reading at its first match, and under
# pipefail the tool that it leaves writing into a closed pipe would fail the check.
grep -q 'Type: *DYN' <<<"$(readelf -h "$program")" ||
  fail "the Linux program is no position-independent executable"
grep -q 'BIND_NOW' <<<"$(readelf -d "$program")" ||
  fail "the Linux program is not bound at once (BIND_NOW)"
grep -q 'GNU_RELRO' <<<"$(readelf -lW "$program")" ||
  fail "the Linux program has no read-only relocations"
grep -q ' __stack_chk_fail' <<<"$(nm -D "$program")" ||
  fail "the Linux program has no stack protector"
characteristics=$(i686-w64-mingw32-objdump -p "$one/build/release-win32/veltram.exe" |
  sed -n '/^DllCharacteristics/,/^[A-Z]/p')
for flag in DYNAMIC_BASE NX_COMPAT; do
  grep -qw "$flag" <<<"$characteristics" || fail "veltram.exe lacks $flag"
done
echo "PIE, BIND_NOW, RELRO, stack protector; veltram.exe: DYNAMIC_BASE, NX_COMPAT"

echo "== install and packages"
cmake --install "$one/build/release" --prefix "$scratch/prefix" >/dev/null
expect "$(cd "$scratch/prefix" && find . -type f | sort)" ./bin/veltram \
  ./share/man/man1/veltram.1.gz ./share/doc/veltram/copyright ./share/doc/veltram/changelog.gz
[ -x "$scratch/prefix/bin/veltram" ] || fail "bin/veltram is not executable"
zcat "$scratch/prefix/share/man/man1/veltram.1.gz" |
  grep -q "^\.TH VELTRAM 1 \"[0-9]*\" \"VELTRAM ${version}\"" ||
  fail "the manual page is not veltram(1) of version ${version}"

# readme_of SOURCE: the readme that docs/SOURCE and the manual make, with this version and the
# licence's holder, as the packages must carry it: the package's own lines, then the manual.
holder=$(sed -n 's/^Copyright (c) //p' "$one/LICENSE")
[ -n "$holder" ] || fail "LICENSE has no copyright line"
readme_of() {
  sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@VELTRAM_COPYRIGHT_HOLDER@/$holder/g" \
    "$one/docs/$1"
  echo
  python3 "$one/scripts/manual.py" text "$one/docs/manual.md" "$version" /dev/stdout
}
# The users' readmes stand alone: no link, and no name of a file that only the source tree holds.
for source in README-linux.txt.in README-windows.txt.in; do
  ! grep -nE '@[A-Z_]+@|\.md\b|docs/|https?://' <(readme_of "$source") ||
    fail "docs/$source leaves a word unset or points outside its package"
done

cd "$scratch/packages-one"
echo "$tarball:"
tar tvzf "$tarball"
expect "$(tar tzf "$tarball")" "veltram-${version}-Linux/bin/veltram" \
  "veltram-${version}-Linux/share/man/man1/veltram.1.gz" \
  "veltram-${version}-Linux/share/doc/veltram/copyright" \
  "veltram-${version}-Linux/share/doc/veltram/changelog.gz" \
  "veltram-${version}-Linux/README"
cmp -s <(tar xzOf "$tarball" "veltram-${version}-Linux/README") <(readme_of README-linux.txt.in) ||
  fail "README in $tarball is not docs/README-linux.txt.in and the manual of version $version"
echo "$deb:"
dpkg-deb -c "$deb"
dpkg-deb -x "$deb" "$scratch/root"
expect "$(cd "$scratch/root" && find . -type f | sort)" ./usr/bin/veltram \
  ./usr/share/man/man1/veltram.1.gz ./usr/share/doc/veltram/copyright \
  ./usr/share/doc/veltram/changelog.gz
# The unpacked program starts and refuses an empty answer with status 1, and says why; what it
# says is shown only when it is not that.
status=0
errors=$("$scratch/root/usr/bin/veltram" </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] && [[ $errors == "veltram: "* ]] ||
  fail "the installed program ended with $status for an empty answer and wrote: $errors"

echo "$zip:"
zipinfo "$zip"
[ "$(zipinfo -1 "$zip")" = "$(printf '%s\n' LICENSE.txt README.txt veltram.exe)" ] ||
  fail "$zip holds other files than LICENSE.txt, README.txt and veltram.exe"
cmp -s <(unzip -p "$zip" LICENSE.txt) <(sed 's/$/\r/' "$one/LICENSE") ||
  fail "LICENSE.txt in $zip is not LICENSE with CR LF line ends"
cmp -s <(unzip -p "$zip" README.txt) <(readme_of README-windows.txt.in | sed 's/$/\r/') ||
  fail "README.txt in $zip is not docs/README-windows.txt.in and the manual of version $version, with CR LF"

# The benchmark's helpers and a run that is too small to measure anything, but runs every part
# that needs no valgrind: the copy run against the loops, and the exact count of existence tests.
echo "== benchmark, a tiny run"
cd "$one"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
python3 bench/bench.py --build build/bench --runs 1 --sizes 20 --taken 0,3 --callgrind ""
