#!/usr/bin/env bash
# Builds the native program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need "${NATIVE_PACKAGES[@]}"
cmake --preset native >/dev/null
cmake --build --preset native --target veltram >/dev/null
exec build/native/veltram
