#!/usr/bin/env bash
# The packages in one command: builds the optimised programs (presets release and release-win32,
# in build/release and build/release-win32) and writes into OUTDIR veltram_VERSION_amd64.deb,
# veltram-VERSION-Linux.tar.gz, veltram-VERSION-win32.zip and their SHA256SUMS. Installs what it
# needs when it is missing.
#
# One commit gives the same bytes wherever it is checked out and whenever it is built: every
# time in the packages is the last commit's (SOURCE_DATE_EPOCH, unless the caller sets it), the
# entries are in name order with root as their owner, and neither the folder, the umask, the time
# zone nor the locale of the build reaches them.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: scripts/package.sh OUTDIR" >&2
  exit 2
fi
mkdir -p -- "$1"
outdir=$(cd -- "$1" && pwd)
cd "$(dirname "$0")/.."
. scripts/lib/packages.bash
need "${PACKAGING_PACKAGES[@]}"

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || fail "no commit to date the packages by; set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C
umask 022

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

for preset in release release-win32; do
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

# The version as CMake read it from the project.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build/release/CMakeCache.txt"
deb=veltram_${version}_amd64.deb
linux=veltram-${version}-Linux
win32=veltram-${version}-win32

echo "== packs"
# CPack makes the .deb, but counts in its Installed-Size the size that the file system gives each
# folder, which differs from one file system to the next. So the .deb is packed once more by
# dpkg-deb, with the size counted as dpkg-gencontrol counts it: a KiB for every KiB a file has
# begun, and one for each folder.
(cd build/release && cpack -B "$staging/cpack" >/dev/null)
dpkg-deb --raw-extract "$staging/cpack/$deb" "$staging/deb"
size=$(cd "$staging/deb" && find . -mindepth 1 -path ./DEBIAN -prune -o -printf '%y %s\n' |
  awk '{ total += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print total }')
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$staging/deb/DEBIAN/control"
dpkg-deb --root-owner-group -Zgzip -z9 --build "$staging/deb" "$outdir/$deb" >/dev/null

# The .tar.gz: bin/ and share/ under one top folder, with the readme for Linux users beside them
# (no install rule puts it there, since a README has no place at the top of /usr/local).
cmake --install build/release --prefix "$staging/$linux" --strip >/dev/null
install -m 644 build/release/README "$staging/$linux/README"
tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
  --mtime="@$SOURCE_DATE_EPOCH" --mode=go-w -C "$staging" "$linux" |
  gzip -9 -n >"$outdir/$linux.tar.gz"

# The .zip: its files at the root, without the owner or the access times (-X) that zip keeps
# by default, and without folder entries (-D).
cmake --install build/release-win32 --prefix "$staging/$win32" --strip >/dev/null
(
  cd "$staging/$win32"
  find . -type f -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
  rm -f -- "$outdir/$win32.zip"
  find . -type f | sed 's,^\./,,' | sort | zip -X -D -9 -q "$outdir/$win32.zip" -@
)

cd "$outdir"
sha256sum -- "$deb" "$linux.tar.gz" "$win32.zip" >SHA256SUMS
cat SHA256SUMS
