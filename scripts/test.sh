#!/usr/bin/env bash
# Builds the program and runs its tests, installing what the tests need when it is missing.
# With no argument it runs every stage in turn; with stage names, only those, in that order.
# VELTRAM_JOBS=N builds and tests with N jobs at once in place of the presets' number.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.bash
. scripts/lib/ctest.bash

STAGES=(format native asan fuzz win32 release)
jobs=(${VELTRAM_JOBS:+-j "$VELTRAM_JOBS"})

usage() {
  echo "usage: scripts/test.sh [STAGE...]" >&2
  echo "stages: ${STAGES[*]} (all of them when none is named)" >&2
  exit 2
}

stage_format() {
  echo "== format: the source as .clang-format wants it"
  need clang-format
  git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror
}

stage_native() {
  echo "== native: build and tests"
  need "${NATIVE_PACKAGES[@]}"
  cmake --preset native
  cmake --build --preset native "${jobs[@]}"
  run_ctest native native "${jobs[@]}"
  check_test_names native
  check_run_script
  check_win32_e2e_needs_its_build
}

# scripts/run.sh, called from another folder: it passes its arguments on, and the program works
# in the caller's folder, where the answers' relative paths lead. In a subshell of its own, which
# removes its scratch folder however it ends.
check_run_script() (
  echo "== native: scripts/run.sh from another folder"
  run=$PWD/scripts/run.sh
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cd "$scratch"
  status=0
  version=$("$run" --version </dev/null) || status=$?
  if [ "$status" -ne 0 ] || ! grep -qx 'veltram [0-9][0-9.]*' <<<"${version%%$'\n'*}"; then
    echo "scripts/run.sh --version ended with $status and wrote: $version" >&2
    exit 1
  fi
  mkdir src dst
  printf 'photo' >src/a.jpg
  printf '%s\n' src dst jpg >answers
  output=$("$run" --yes <answers) || status=$?
  if [ "$status" -ne 0 ] || [ "$(cat dst/a.jpg 2>/dev/null)" != photo ] ||
    ! grep -qxF 'a.jpg >>> dst/a.jpg  ' <<<"$output"; then
    echo "scripts/run.sh --yes ended with $status, made no dst/a.jpg in the caller's folder" \
      "and wrote: $output" >&2
    exit 1
  fi
  echo "scripts/run.sh passes its arguments on and works in the caller's folder"
)

stage_asan() {
  echo "== asan: the native program and all its tests under AddressSanitizer and UBSan"
  need "${NATIVE_PACKAGES[@]}"
  cmake --preset asan
  cmake --build --preset asan "${jobs[@]}"
  run_ctest asan asan "${jobs[@]}"
}

stage_fuzz() {
  echo "== fuzz: each target for a bounded time over its seeds"
  need "${FUZZ_PACKAGES[@]}"
  cmake --preset fuzz
  cmake --build --preset fuzz "${jobs[@]}"
  run_ctest fuzz fuzz "${jobs[@]}"
}

stage_win32() {
  echo "== win32: the 32-bit Windows program cross-built, its unit tests and the end-to-end cases under Wine"
  need_architecture i386
  need "${WIN32_PACKAGES[@]}" "${NATIVE_PACKAGES[@]}"
  cmake --preset win32
  cmake --build --preset win32 "${jobs[@]}"
  run_ctest win32 win32 "${jobs[@]}"
  # The end-to-end runner is a native program, from the native build.
  cmake --preset native >/dev/null
  cmake --build --preset native "${jobs[@]}"
  run_ctest win32-e2e win32-e2e "${jobs[@]}"
}

stage_release() {
  echo "== release: the packages built twice and compared, lintian, what they hold, a tiny benchmark run"
  scripts/release_check.sh
}

[ $# -gt 0 ] || set -- "${STAGES[@]}"
for stage in "$@"; do
  known=no
  for name in "${STAGES[@]}"; do
    [ "$stage" = "$name" ] && known=yes
  done
  [ "$known" = yes ] || usage
done
passed=()
# The last line, after some thousand of the stages' own, says what passed, or which stage failed:
# a stage ends the script at its first failing command, and this trap still has the last word.
running=""
trap '[ -z "$running" ] || echo "== failed: $running"' EXIT
for stage in "$@"; do
  running=$stage
  "stage_$stage"
  passed+=("$stage")
done
running=""
echo "== passed: ${passed[*]}"
