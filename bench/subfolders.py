#!/usr/bin/env python3
"""Measures --subfolders: a card of F folders of N files each gathered into one empty folder.

The program with --subfolders against `find SOURCE -type f -name '*.jpg' -exec cp -- {} DEST/ ;`,
which starts one cp per file as the program does, but walks the tree without the program's free
names, its private directory or its checks. The file names differ from folder to folder, so that
both make every copy under its own name. Each figure is the median of alternating runs; the
largest resident size is of the program, or of find, alone and of what it started. The
program's heap at its largest, measured apart by valgrind's massif (without its children), says
what the program itself holds, which the resident size mixes with its libraries' pages.

Two cards, one of ten times the other's folders and files: the program's memory stays the same
whatever their number, since its walk keeps no list of the tree.

Run after bench/run.sh has built the bench preset: python3 bench/subfolders.py [--runs 5]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import Tools, load, machine, make_files, ratio, with_peak_memory  # noqa: E402


def card(work, folders, per_folder):
    source = os.path.join(work, "card")
    for folder in range(folders):
        names = [f"IMG_{folder:03d}{number:04d}.jpg" for number in range(per_folder)]
        make_files(os.path.join(source, "DCIM", f"{100 + folder}CANON"), names)
    return source


def gathered(tools, scratch, folders, per_folder, runs, show):
    count = folders * per_folder
    work = os.path.join(scratch, f"subfolders-{folders}x{per_folder}")
    source = card(work, folders, per_folder)
    destination = os.path.join(work, "backup")
    record = os.path.join(work, "peak")

    def program(measured=False):
        command = [tools.program, "--subfolders"]
        return tools.program_run(work, [source, destination, "jpg"],
                                 with_peak_memory(record, command) if measured else command)

    def find_loop(measured=False):
        command = ["find", source, "-type", "f", "-name", "*.jpg", "-exec", "cp", "--", "{}",
                   destination + "/", ";"]
        return tools.timed(["plain"] + (with_peak_memory(record, command) if measured
                                        else command))

    commands = {"veltram --subfolders": program, "find -exec cp": find_loop}
    kinds = list(commands)
    times = {kind: [] for kind in kinds}
    peaks = {}
    for run in range(runs + 1):
        for kind in kinds[run % 2:] + kinds[:run % 2]:
            os.mkdir(destination)
            # The last round measures the memory, apart from the timed ones.
            measured = run == runs
            seconds, status = commands[kind](measured)
            copied = len(os.listdir(destination))
            if status != 0 or copied != count:
                sys.exit(f"{kind}, {folders} x {per_folder}: status {status}, {copied} entries "
                         "in the backup")
            if measured:
                with open(record) as peak:
                    peaks[kind] = int(peak.read())
            else:
                times[kind].append(seconds)
            shutil.rmtree(destination)
        show(f"  {folders} x {per_folder} round {run + 1}/{runs + 1} done (load {load()})")
    heap = heap_peak(tools, work, destination, count)
    shutil.rmtree(work)
    medians = {kind: statistics.median(values) for kind, values in times.items()}
    return folders, per_folder, medians, peaks, heap, times


def heap_peak(tools, work, destination, count):
    """The program's heap at its largest over one run (bytes asked for and the allocator's own
    overhead), by massif, which follows the program alone and not the cp it starts. --yes in
    place of the pressed key, so that no terminal is needed."""
    os.mkdir(destination)
    out = os.path.join(work, "massif.out")
    with open(os.path.join(work, "answers")) as answers:
        status = subprocess.run(["valgrind", "--tool=massif", "--massif-out-file=" + out,
                                 tools.program, "--subfolders", "--yes"], stdin=answers,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    copied = len(os.listdir(destination))
    if status != 0 or copied != count:
        sys.exit(f"massif: status {status}, {copied} entries in the backup")
    largest = 0
    with open(out) as snapshots:
        heap = 0
        for line in snapshots:
            if line.startswith("mem_heap_B="):
                heap = int(line.split("=")[1])
            elif line.startswith("mem_heap_extra_B="):
                largest = max(largest, heap + int(line.split("=")[1]))
    shutil.rmtree(destination)
    return largest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/bench", help="the bench preset's build tree")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each command")
    parser.add_argument("--cards", default="10:100,100:100",
                        help="FOLDERS:FILES of each card (default 10:100,100:100)")
    options = parser.parse_args()

    tools = Tools(os.path.abspath(options.build))
    scratch = tempfile.mkdtemp(prefix="scratch-", dir=os.path.abspath(options.build))
    show = lambda text: print(text, file=sys.stderr, flush=True)
    started = time.time()
    rows = []
    try:
        for pair in options.cards.split(","):
            folders, per_folder = (int(n) for n in pair.split(":"))
            rows.append(gathered(tools, scratch, folders, per_folder, options.runs, show))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"Machine: {machine()}; load average at the end {load()}; "
          f"{time.time() - started:.0f} s in all.")
    print()
    print("--subfolders: a card of F folders of N files of 2048 bytes gathered into an empty "
          f"folder; median of {options.runs} alternating runs (seconds), the largest resident "
          "size (KiB) and the program's heap at its largest (bytes, massif).")
    print()
    print("| folders x files | veltram --subfolders | find -exec cp | ratio | round by round "
          "| veltram peak | find peak | veltram heap |")
    print("|---|---|---|---|---|---|---|---|")
    for folders, per_folder, medians, peaks, heap, times in rows:
        program = medians["veltram --subfolders"]
        loop = medians["find -exec cp"]
        # Each run of the program against find's run of the same round, which the load of that
        # moment hits alike: median [lowest, highest].
        ratios = [a / b for a, b in zip(times["veltram --subfolders"], times["find -exec cp"])]
        print(f"| {folders} x {per_folder} | {program:.3f} | {loop:.3f} | {ratio(program, loop)} "
              f"| {statistics.median(ratios):.3f}x [{min(ratios):.3f}, {max(ratios):.3f}] "
              f"| {peaks['veltram --subfolders']} | {peaks['find -exec cp']} | {heap:,} |")


if __name__ == "__main__":
    main()
