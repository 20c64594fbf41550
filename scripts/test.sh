#!/usr/bin/env bash
# Builds the program and runs every test, installing what the tests need when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

echo "== source format"
need clang-format
git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror

echo "== native build and tests"
need "${NATIVE_PACKAGES[@]}"
cmake --preset native
cmake --build --preset native
ctest --preset native
