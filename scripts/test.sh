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

echo "== sanitizers: the native program and all its tests under AddressSanitizer and UBSan"
need "${NATIVE_PACKAGES[@]}"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

echo "== fuzzing: each target for a bounded time over its seeds"
need "${FUZZ_PACKAGES[@]}"
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz

echo "== win32: the 32-bit Windows program cross-built, its unit tests and the end-to-end cases under Wine"
need_architecture i386
need "${WIN32_PACKAGES[@]}"
cmake --preset win32
cmake --build --preset win32
ctest --preset win32
# The end-to-end runner is a native program, built with the native tests above.
ctest --preset win32-e2e

echo "== release: optimised build, install, packages (.tar.gz, .deb, Windows .zip), a tiny benchmark run"
scripts/release_check.sh
