#!/usr/bin/env bash
# Quick checks of what users get: the release build, its install, the packages (and the Windows
# .zip when the win32 build is there), and a tiny run of the benchmark. Bounded: about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need "${NATIVE_PACKAGES[@]}" dpkg-dev python3 strace

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

cmake --install build/release --prefix "$scratch/prefix" >/dev/null
expect "$(cd "$scratch/prefix" && find . -type f | sort)" ./bin/veltram ./share/man/man1/veltram.1.gz
[ -x "$scratch/prefix/bin/veltram" ] || fail "bin/veltram is not executable"
zcat "$scratch/prefix/share/man/man1/veltram.1.gz" | grep -q '^\.TH VELTRAM 1' ||
  fail "the manual page is not veltram(1)"

rm -f build/release/veltram*.tar.gz build/release/veltram*.deb
(cd build/release && cpack -G "TGZ;DEB" >/dev/null)
tarball=$(ls build/release/veltram-*-Linux.tar.gz)
deb=$(ls build/release/veltram_*.deb)
echo "$tarball:"
tar tzf "$tarball"
expect "$(tar tzf "$tarball" | sed 's,^[^/]*/,,')" bin/veltram share/man/man1/veltram.1.gz
echo "$deb:"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb" Depends | grep -qw coreutils || fail "the .deb does not depend on coreutils"
dpkg-deb -x "$deb" "$scratch/root"
expect "$(cd "$scratch/root" && find . -type f | sort)" ./usr/bin/veltram \
  ./usr/share/man/man1/veltram.1.gz
# The unpacked program starts and refuses an empty answer with status 1.
status=0
"$scratch/root/usr/bin/veltram" </dev/null >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "the installed program ended with $status for an empty answer"

# The Windows .zip, from the optimised cross build, when the cross compiler is there.
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  cmake --preset release-win32 >/dev/null
  cmake --build --preset release-win32 >/dev/null
  rm -f build/release-win32/veltram-*-win32.zip
  (cd build/release-win32 && cpack -G ZIP >/dev/null)
  zip=$(ls build/release-win32/veltram-*-win32.zip)
  echo "$zip:"
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
  echo "$listing"
  expect "$listing" veltram.exe README.md
fi

# The benchmark's helpers and a run that is too small to measure anything, but runs every part
# that needs no valgrind: the copy run against the loops, and the exact count of existence tests.
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
python3 bench/bench.py --build build/bench --runs 1 --sizes 20 --taken 0,3 --callgrind ""
