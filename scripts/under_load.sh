#!/usr/bin/env bash
# Runs one test many times on a busy machine: eight of its programs at once, beside twelve busy
# loops, round after round, until RUNS runs are done; then says how many failed, and ends with
# status 1 when any did. A test that waits on timing shows here what one run alone hides.
#
#   scripts/under_load.sh [-b BUILD] [-n RUNS] [-t TEST] [-p PROGRAM]
#
# BUILD is a build tree (build/native, the default, or build/asan), RUNS the number of runs (100),
# TEST a GoogleTest filter (the interruption during the copy run), PROGRAM the test program in the
# tree's tests folder (by default the fault tests' program that holds the signals' faults, or all
# the fault tests' one). Each failed run's output is kept in a folder that is named at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/native
runs=100
filter='*.AnInterruptionDuringTheRunTakesNoFurtherCopy'
test_program=
while getopts b:n:t:p: option; do
  case $option in
    b) build=$OPTARG ;;
    n) runs=$OPTARG ;;
    t) filter=$OPTARG ;;
    p) test_program=$OPTARG ;;
    *) sed -n '6p' "$0" >&2 && exit 2 ;;
  esac
done
if [ -z "$test_program" ]; then
  test_program=fault_signals_test
  [ -x "$build/tests/$test_program" ] || test_program=fault_test
fi
program=$build/veltram
tests=$build/tests/$test_program
if [ ! -x "$program" ] || [ ! -x "$tests" ]; then
  echo "no $tests or $program: build it first (cmake --preset ${build##*/} &&" \
    "cmake --build --preset ${build##*/})" >&2
  exit 2
fi

kept=$(mktemp -d)
busy=()
stop_busy() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
}
trap stop_busy EXIT
for _ in $(seq 12); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done

export VELTRAM_PROGRAM=$PWD/$program
# The sanitizers' settings of the asan test preset, which only ctest would set.
export ASAN_OPTIONS=exitcode=86:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=exitcode=86:halt_on_error=1:print_stacktrace=1
done_runs=0
failed=0
while [ "$done_runs" -lt "$runs" ]; do
  round=()
  for _ in $(seq 8); do
    [ "$done_runs" -lt "$runs" ] || break
    done_runs=$((done_runs + 1))
    "$tests" --gtest_filter="$filter" >"$kept/run$done_runs.log" 2>&1 &
    round+=("$!:$done_runs")
  done
  for entry in "${round[@]}"; do
    if wait "${entry%%:*}"; then
      rm -f "$kept/run${entry#*:}.log"
    else
      failed=$((failed + 1))
      echo "run ${entry#*:} failed: $kept/run${entry#*:}.log"
    fi
  done
done
echo "$filter under load ($build): $failed of $runs runs failed"
if [ "$failed" -eq 0 ]; then
  rmdir "$kept"
  exit 0
fi
exit 1
