# Sourced by the other scripts, never run: installs the Debian packages that they need.

# need PACKAGE...: installs each named package that is not installed yet.
need() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing ${missing[*]} ..."
  if [ -z "${VELTRAM_APT_UPDATED:-}" ]; then
    $sudo apt-get update -qq
    export VELTRAM_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# The packages that the native program and its tests need (the fault tests run helpers through
# bash, and as another user through util-linux's setpriv; the durability tests make, check and
# mount file systems on loop devices with e2fsprogs, dosfstools, exfatprogs and mount), and
# python3, which makes the manual page, checks the documents' quotes and sums up each test run.
NATIVE_PACKAGES=(cmake make g++ libgtest-dev coreutils bash util-linux mount e2fsprogs dosfstools
  exfat-fuse exfatprogs ntfs-3g python3)

# The packages that the fuzz targets need: clang and its libFuzzer and sanitizer runtimes, and
# python3 for the summary of their run.
FUZZ_PACKAGES=(cmake make clang libclang-rt-14-dev python3)

# need_architecture ARCH: lets packages of the foreign architecture ARCH be installed.
need_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Adding the architecture $1 ..."
  $sudo dpkg --add-architecture "$1"
  unset VELTRAM_APT_UPDATED  # The package lists of the new architecture are still to come.
}

# The packages that the win32 build and its tests need: the MinGW-w64 cross compiler for 32-bit
# Windows, GoogleTest's source to build it with, Wine (its 32-bit part needs the i386
# architecture) to run the program and its tests, and the source of the Japanese locale, in
# which Wine gives the program a code page of two-byte characters; strace, with which a test sees
# each copy flushed before its move.
WIN32_PACKAGES=(cmake make g++-mingw-w64-i686-posix googletest wine wine32:i386 locales strace)

# The packages that scripts/package.sh needs: both compilers, and for the .deb dpkg-shlibdeps
# (dpkg-dev) and file, with which CPack finds the libraries that the program needs; zip; python3,
# which makes the manual page and the readmes from the manual.
PACKAGING_PACKAGES=(cmake make g++ g++-mingw-w64-i686-posix dpkg-dev file zip python3)
