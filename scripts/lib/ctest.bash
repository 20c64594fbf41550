# Sourced by scripts/test.sh, never run: runs a test preset and sums it up.

# run_ctest STAGE PRESET [ARG...]: ctest --preset PRESET [ARG...], then one line of what passed,
# was skipped and failed, and why each skipped test skipped. Fails when ctest failed, and when no
# test passed: a stage whose tests all skipped tested nothing.
run_ctest() {
  local stage=$1 preset=$2
  shift 2
  local junit status=0
  junit=$(mktemp)
  ctest --preset "$preset" --output-junit "$junit" "$@" || status=$?
  if [ -s "$junit" ]; then
    python3 scripts/lib/ctest_summary.py "$stage" "$junit" || [ "$status" -ne 0 ] || status=1
  elif [ "$status" -eq 0 ]; then
    echo "== $stage: ctest wrote no record of its tests" >&2
    status=1
  fi
  rm -f "$junit"
  return "$status"
}

# check_win32_e2e_needs_its_build: the end-to-end tests of the win32 build, run without that
# build, fail and say how to make it, rather than skip and pass. Every one of them needs the test
# that looks for the build (ctest runs it first, and none of them once it failed), and that test
# fails on a folder without the build, with the command that makes it.
check_win32_e2e_needs_its_build() (
  echo "== native: the Wine tests fail without the win32 build, and say how to make it"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  ctest --preset win32-e2e --show-only=json-v1 >"$scratch/tests.json"
  python3 - "$scratch/tests.json" <<'PYTHON'
import json, sys
tests = json.load(open(sys.argv[1]))["tests"]
def fixtures(test, kind):
    for p in test.get("properties", []):
        if p["name"] == kind:
            return p["value"]
    return []
setup = [t["name"] for t in tests if "win32_build" in fixtures(t, "FIXTURES_SETUP")]
loose = [t["name"] for t in tests
         if t["name"] not in setup and "win32_build" not in fixtures(t, "FIXTURES_REQUIRED")]
if setup != ["Win32BuildIsThere"] or loose:
    sys.exit(f"the win32-e2e preset: looks for the build in {setup}; runs without it: {loose[:5]}")
PYTHON
  status=0
  output=$(cmake -DBUILD="$scratch/none" -P cmake/win32_build_check.cmake 2>&1) || status=$?
  expected="no win32 build at $scratch/none (no veltram.exe), which the Wine tests run; make it"
  expected+=" with: cmake --preset win32 && cmake --build --preset win32"
  if [ "$status" -eq 0 ] || ! grep -qxF "$expected" <<<"$output"; then
    echo "the check for the win32 build, on a folder without it, ended with $status and wrote:" \
      "$output" >&2
    exit 1
  fi
  echo "every Wine test needs the win32 build, whose absence fails with: $expected"
)

# check_test_names PRESET: every test that ctest lists has a name to read. A parameterised test
# without a name generator is listed by its index alone ("Cases/Test.Runs/31"), and without
# NO_PRETTY_VALUES by its parameters' bytes as well ("# GetParam() = (31, 4-byte object ...)").
check_test_names() {
  local unnamed
  unnamed=$(ctest --preset "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' |
    grep -E '/[0-9]+$|GetParam\(\)' || true)
  if [ -n "$unnamed" ]; then
    echo "tests of the $1 preset without a name of their own (INSTANTIATE_TEST_SUITE_P wants a" \
      "name generator, gtest_discover_tests NO_PRETTY_VALUES):" "$unnamed" >&2
    return 1
  fi
  echo "every test of the $1 preset has a name of its own"
}
