#!/usr/bin/env bash
# Builds the native program, then runs it with the arguments given, in the folder this was
# called from: the paths typed at its questions are taken from there, as with any command.
# What the build says goes to standard error, so that standard output is the program's alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(
  cd "$root"
  . scripts/lib/packages.bash
  need "${NATIVE_PACKAGES[@]}" >&2
  cmake --preset native >/dev/null
  cmake --build --preset native --target veltram >/dev/null
)
exec "$root/build/native/veltram" "$@"
