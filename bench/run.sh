#!/usr/bin/env bash
# The benchmark in one command: builds the optimised program and the benchmark's helpers
# (preset bench), installs strace, valgrind and GNU time when they are missing, and prints the
# tables.
# Options go to bench/bench.py (see --help): --runs, --sizes, --taken, --there, --callgrind and
# --wine N;
# `--wine 200` also builds the Windows program (preset bench-win32) and runs it under Wine.
# Takes about five minutes, ten with --wine; other load on the machine shows in the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.bash
need "${NATIVE_PACKAGES[@]}" python3 strace valgrind time
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
case " $* " in
  *" --wine "*)
    # The Windows program and its floor loop, cross-built; run under Wine.
    need_architecture i386
    need "${WIN32_PACKAGES[@]}"
    cmake --preset bench-win32 >/dev/null
    cmake --build --preset bench-win32 >/dev/null
    ;;
esac
python3 bench/bench.py --build build/bench "$@" | tee build/bench/results.md
