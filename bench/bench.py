#!/usr/bin/env python3
"""Measures the program against the floor of its design; bench/run.sh builds what it needs.

Five parts, printed as tables:
  1. Copy run: the program copying N small files into an empty directory, answers from a file
     and ENTER at a pseudo-terminal, against a loop that starts one cp per file and waits for it
     (with and without the program's way of never overwriting), and against one cp of them all.
  2. Free-name search: the destination already holds the first K names of a file's sequence;
     the time of the run and the existence tests that the program makes for that file.
  3. Already there: a second run of a card into the backup that its first run filled, the program
     with --skip-identical against a loop that starts one cmp per file, small files and large.
  4. The program's own instructions per file (valgrind's callgrind; cp, its child, not counted).
  5. With --wine: the Windows program under Wine against a loop that runs the same command line
     of the command interpreter once per file.

The runs of the copy-run part alternate between the commands, in a rotating order, so that a
change of the machine's load falls on all of them alike; each figure is a median.
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FILE_SIZE = 2048


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    system = platform.system()
    try:
        with open("/etc/os-release") as release:
            fields = dict(line.rstrip("\n").split("=", 1) for line in release if "=" in line)
        system = fields.get("PRETTY_NAME", system).strip('"')
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs ({model}), {system}, kernel {platform.release()}"


def load():
    return " ".join(f"{value:.2f}" for value in os.getloadavg())


def make_files(directory, names, size=FILE_SIZE):
    os.makedirs(directory, exist_ok=True)
    for name in names:
        with open(os.path.join(directory, name), "wb") as out:
            out.write(os.urandom(size))


def with_peak_memory(record, command):
    """`command` under GNU time, which writes to `record` the largest resident size (KiB) of the
    command and of what it started."""
    return ["/usr/bin/time", "-f", "%M", "-o", record] + command


class Tools:
    def __init__(self, build):
        self.program = os.path.join(build, "veltram")
        self.drive = os.path.join(build, "bench", "pty_drive")
        self.loop = os.path.join(build, "bench", "cp_loop")
        for path in (self.program, self.drive, self.loop):
            if not os.access(path, os.X_OK):
                sys.exit(f"{path} is missing: run bench/run.sh, which builds it")

    def timed(self, arguments):
        """Runs pty_drive with `arguments`; gives (seconds, exit status)."""
        out = subprocess.run([self.drive] + arguments, check=True, capture_output=True, text=True)
        seconds, status = out.stdout.split()
        return float(seconds), int(status)

    def program_run(self, work, answers, command=None):
        """The program in a pseudo-terminal, answers from a file, ENTER pressed; output to a file."""
        answers_file = os.path.join(work, "answers")
        with open(answers_file, "w") as out:
            out.write("".join(answer + "\n" for answer in answers))
        output = os.path.join(work, "output")
        return self.timed(["dialogue", work, answers_file, output] + (command or [self.program]))


def copy_run(tools, scratch, sizes, runs, show):
    rows = []
    for count in sizes:
        work = os.path.join(scratch, f"copy-{count}")
        source = os.path.join(work, "photos")
        names = [f"IMG_{number:05d}.jpg" for number in range(count)]
        make_files(source, names)
        sources = [os.path.join(source, name) for name in names]

        def program(destination):
            return tools.program_run(work, [source, destination, "jpg"])

        commands = {
            "veltram": program,
            "cp loop": lambda d: tools.timed(["plain", tools.loop, source, d]),
            "cp loop, times kept": lambda d: tools.timed(
                ["plain", tools.loop, "--keep-times", source, d]),
            "cp loop, private dir": lambda d: tools.timed(["plain", tools.loop, "--private", source, d]),
            "cp loop, private dir each": lambda d: tools.timed(
                ["plain", tools.loop, "--private-each", source, d]),
            "one cp": lambda d: tools.timed(["plain", "cp", "--"] + sources + [d]),
        }
        kinds = list(commands)
        times = {kind: [] for kind in kinds}
        for run in range(runs):
            order = kinds[run % len(kinds):] + kinds[:run % len(kinds)]
            for kind in order:
                destination = os.path.join(work, "backup")
                os.mkdir(destination)
                seconds, status = commands[kind](destination)
                copied = os.listdir(destination)
                if status != 0 or len(copied) != count:
                    sys.exit(f"{kind}, N={count}: status {status}, {len(copied)} entries in the "
                             "destination")
                times[kind].append(seconds)
                shutil.rmtree(destination)
            show(f"  N={count} run {run + 1}/{runs} done (load {load()})")
        medians = {kind: statistics.median(values) for kind, values in times.items()}
        rows.append((count, medians, times))
        shutil.rmtree(work)
    return rows


def free_name(tools, scratch, taken_counts, runs, show):
    rows = []
    for taken in taken_counts:
        work = os.path.join(scratch, f"free-{taken}")
        source = os.path.join(work, "card")
        destination = os.path.join(work, "photos")
        make_files(source, ["photo.jpg"])
        sequence = ["photo.jpg"] + [f"photo{number}.jpg" for number in range(taken)]
        make_files(destination, sequence[:taken])
        free = os.path.join(destination, sequence[taken])
        answers = [source, destination, "jpg"]

        times = []
        for _ in range(runs):
            seconds, status = tools.program_run(work, answers)
            if status != 0 or not os.path.exists(free):
                sys.exit(f"K={taken}: status {status}, {sequence[taken]} not written")
            os.unlink(free)
            times.append(seconds)

        # The program's own system calls only, not its children's: the existence tests of the
        # names of photo.jpg's sequence in the destination, in the order made. The program holds
        # the destination open from its answer on and looks names up through that descriptor,
        # so a test names the descriptor and the bare name; one by the whole path counts too.
        trace = os.path.join(work, "trace")
        status = tools.program_run(work, answers, [
            "strace", "-o", trace, "-e", "trace=%stat,%file", tools.program])[1]
        if status != 0:
            sys.exit(f"K={taken}: status {status} under strace")
        os.unlink(free)
        held = re.compile(r'^openat\(AT_FDCWD, "' + re.escape(destination) +
                          r'/?", [^)]*O_DIRECTORY[^)]*\) = (\d+)$')
        by_path = r'(?:AT_FDCWD, )?"' + re.escape(destination) + '/'
        candidate = re.compile(r'^(\w+)\(' + by_path + r'(photo\d*\.jpg)"')
        tested = []
        calls = {}
        with open(trace) as lines:
            for line in lines:
                opened = held.match(line)
                if opened:
                    candidate = re.compile(r'^(\w+)\((?:' + by_path + '|' + opened.group(1) +
                                           r', ")(photo\d*\.jpg)"')
                    continue
                found = candidate.match(line)
                if found:
                    calls[found.group(1)] = calls.get(found.group(1), 0) + 1
                    tested.append(found.group(2))
        exact = tested == sequence[:taken + 1]
        rows.append((taken, statistics.median(times), len(tested), exact, calls, sequence[taken]))
        show(f"  K={taken} done")
        shutil.rmtree(work)
    return rows


def already_there(tools, scratch, sets, runs, show):
    rows = []
    for count, size in sets:
        work = os.path.join(scratch, f"there-{count}x{size}")
        source = os.path.join(work, "card")
        destination = os.path.join(work, "backup")
        names = [f"IMG_{number:05d}.jpg" for number in range(count)]
        make_files(source, names, size)
        os.makedirs(destination)
        for name in names:
            shutil.copyfile(os.path.join(source, name), os.path.join(destination, name))
        answers = [source, destination, "jpg"]
        record = os.path.join(work, "peak")

        def program(measured=False):
            command = [tools.program, "--skip-identical"]
            return tools.program_run(work, answers,
                                     with_peak_memory(record, command) if measured else command)

        def cmp_loop(measured=False):
            command = [tools.loop, "--cmp", source, destination]
            return tools.timed(["plain"] + (with_peak_memory(record, command) if measured
                                            else command))

        commands = {"veltram --skip-identical": program, "cmp loop": cmp_loop}
        kinds = list(commands)
        times = {kind: [] for kind in kinds}
        for run in range(runs):
            for kind in kinds[run % 2:] + kinds[:run % 2]:
                seconds, status = commands[kind]()
                if status != 0 or len(os.listdir(destination)) != count:
                    sys.exit(f"{kind}, {count} files of {size} bytes already there: status "
                             f"{status}, {len(os.listdir(destination))} entries in the backup")
                times[kind].append(seconds)
            show(f"  {count} x {size} bytes run {run + 1}/{runs} done (load {load()})")
        with open(os.path.join(work, "output")) as output:
            there = sum(" is already there as " in line for line in output)
        if there != count:
            sys.exit(f"{count} x {size} bytes: {there} lines say already there")
        peaks = {}
        for kind in kinds:
            commands[kind](measured=True)
            with open(record) as peak:
                peaks[kind] = int(peak.read())
        medians = {kind: statistics.median(values) for kind, values in times.items()}
        rows.append((count, size, medians, times, peaks))
        shutil.rmtree(work)
    return rows


def instructions(tools, scratch, sizes, show):
    def counted(count):
        work = os.path.join(scratch, f"callgrind-{count}")
        source = os.path.join(work, "photos")
        destination = os.path.join(work, "backup")
        make_files(source, [f"IMG_{number:05d}.jpg" for number in range(count)])
        os.makedirs(destination)
        out = os.path.join(work, "callgrind.out")
        status = tools.program_run(work, [source, destination, "jpg"], [
            "valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, tools.program])[1]
        if status != 0 or len(os.listdir(destination)) != count:
            sys.exit(f"callgrind, N={count}: status {status}")
        with open(out) as lines:
            for line in lines:
                if line.startswith("summary:") or line.startswith("totals:"):
                    total = int(line.split()[1])
        shutil.rmtree(work)
        return total

    base = counted(0)
    rows = [(0, base, None)]
    for count in sizes:
        total = counted(count)
        rows.append((count, total, (total - base) / count))
        show(f"  callgrind N={count} done")
    return rows


def windows_path(path):
    """The path as a Windows program under Wine names it: drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_settings(win32_build):
    """The settings that the win32 build's programs run under, as its build tree gives them."""
    with open(os.path.join(win32_build, "wine-environment")) as lines:
        return dict(line.rstrip("\n").split("=", 1) for line in lines if line.strip())


def wine_run(tools, win32_build, scratch, count, runs, show):
    settings = wine_settings(win32_build)
    prefix = settings["WINEPREFIX"]
    environment = dict(os.environ, **settings)
    if not os.path.isdir(prefix):
        show("  setting up the Wine prefix (once) ...")
        subprocess.run(["wine", "wineboot", "-i"], env=environment, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A server that stays up, so that no run pays for its start: once the set-up's own one has
    # gone.
    subprocess.run(["wineserver", "-w"], env=environment)
    subprocess.run(["wineserver", "-p"], env=environment, check=True)
    os.environ.update(settings)
    try:
        work = os.path.join(scratch, f"wine-{count}")
        source = os.path.join(work, "photos")
        destination = os.path.join(work, "backup")
        make_files(source, [f"IMG_{number:05d}.jpg" for number in range(count)])
        answers = os.path.join(work, "answers")
        with open(answers, "w", newline="") as out:
            out.write(f"{windows_path(source)}\r\n{windows_path(destination)}\r\njpg\r\n")
        with_input = os.path.join(win32_build, "bench", "with_input.exe")
        commands = {
            "veltram.exe": os.path.join(win32_build, "veltram.exe"),
            "copy loop": os.path.join(win32_build, "bench", "win32_cp_loop.exe"),
        }
        times = {kind: [] for kind in commands}
        kinds = list(commands)
        for run in range(runs):
            for kind in kinds[run % 2:] + kinds[:run % 2]:
                os.mkdir(destination)
                seconds, status = tools.timed([
                    "dialogue", work, "-", os.path.join(work, "output"), "wine", with_input,
                    windows_path(answers), commands[kind]])
                copied = [name for name in os.listdir(destination) if not name.startswith(".")]
                if status != 0 or len(copied) != count:
                    sys.exit(f"{kind} under Wine: status {status}, {len(copied)} copies")
                times[kind].append(seconds)
                shutil.rmtree(destination)
            show(f"  Wine N={count} run {run + 1}/{runs} done (load {load()})")
        shutil.rmtree(work)
    finally:
        subprocess.run(["wineserver", "-k"], env=environment)
    version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    return count, version, {kind: statistics.median(v) for kind, v in times.items()}, times


def ratio(a, b):
    return f"{a / b:.3f}x"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/bench", help="the bench preset's build tree")
    parser.add_argument("--runs", type=int, default=5, help="runs of each command (default 5)")
    parser.add_argument("--sizes", default="1000,5000", help="file counts of the copy run")
    parser.add_argument("--taken", default="0,100,10000", help="names taken for the free-name search")
    parser.add_argument("--there", default="1000:2048,200:4194304,4:67108864",
                        help="COUNT:BYTES of the files already there, for --skip-identical")
    parser.add_argument("--callgrind", default="200,1000", help="file counts counted by callgrind")
    parser.add_argument("--scratch", help="a directory for the fixtures (default: in the build tree)")
    parser.add_argument("--wine", type=int, default=0,
                        help="file count for the Windows program under Wine (0: not measured)")
    parser.add_argument("--win32-build", default="build/bench-win32",
                        help="the bench-win32 preset's build tree")
    options = parser.parse_args()

    tools = Tools(os.path.abspath(options.build))
    scratch_parent = os.path.abspath(options.scratch or options.build)
    os.makedirs(scratch_parent, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="scratch-", dir=scratch_parent)
    show = lambda text: print(text, file=sys.stderr, flush=True)
    started = time.time()
    try:
        show(f"Copy run ({options.runs} alternating runs each, load {load()}) ...")
        copies = copy_run(tools, scratch, [int(n) for n in options.sizes.split(",")],
                          options.runs, show)
        show("Free-name search ...")
        names = free_name(tools, scratch, [int(k) for k in options.taken.split(",")],
                          options.runs, show)
        show("Already there ...")
        sets = [tuple(int(n) for n in pair.split(":")) for pair in options.there.split(",")]
        there = already_there(tools, scratch, sets, options.runs, show)
        counts = []
        if options.callgrind:
            show("Instructions (callgrind) ...")
            counts = instructions(tools, scratch, [int(n) for n in options.callgrind.split(",")],
                                  show)
        wine = None
        if options.wine:
            show("The Windows program under Wine ...")
            wine = wine_run(tools, os.path.abspath(options.win32_build), scratch, options.wine,
                            options.runs, show)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"Machine: {machine()}; load average at the end {load()}; "
          f"{time.time() - started:.0f} s in all.")
    print()
    print(f"Copy run: N files of {FILE_SIZE} bytes into an empty directory, median of "
          f"{options.runs} alternating runs (seconds).")
    print()
    print("| N | veltram | cp loop | cp loop, times kept | cp loop, private dir "
          "| cp loop, private dir each | one cp "
          "| veltram / cp loop | veltram / cp loop, private dir | veltram / one cp |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for count, medians, _ in copies:
        print(f"| {count} | {medians['veltram']:.3f} | {medians['cp loop']:.3f} "
              f"| {medians['cp loop, times kept']:.3f} "
              f"| {medians['cp loop, private dir']:.3f} | {medians['cp loop, private dir each']:.3f} "
              f"| {medians['one cp']:.3f} | {ratio(medians['veltram'], medians['cp loop'])} "
              f"| {ratio(medians['veltram'], medians['cp loop, private dir'])} "
              f"| {ratio(medians['veltram'], medians['one cp'])} |")
    print()
    print("The same ratios run by run: each run of veltram against the other command's run of the "
          "same round, which the machine's load of that moment hits alike; median [lowest, highest].")
    print()
    print("| N | veltram / cp loop | veltram / cp loop, private dir | veltram / one cp |")
    print("|---|---|---|---|")
    for count, _, times in copies:
        cells = []
        for kind in ("cp loop", "cp loop, private dir", "one cp"):
            ratios = [a / b for a, b in zip(times["veltram"], times[kind])]
            cells.append(f"{statistics.median(ratios):.3f}x [{min(ratios):.3f}, {max(ratios):.3f}]")
        print(f"| {count} | " + " | ".join(cells) + " |")
    print()
    print("Per file (milliseconds, median run / N):")
    print()
    print("| N | veltram | cp loop | cp loop, times kept | cp loop, private dir "
          "| cp loop, private dir each | one cp |")
    print("|---|---|---|---|---|---|---|")
    for count, medians, _ in copies:
        cells = " | ".join(f"{medians[kind] * 1000 / count:.3f}" for kind in
                           ("veltram", "cp loop", "cp loop, times kept", "cp loop, private dir",
                            "cp loop, private dir each", "one cp"))
        print(f"| {count} | {cells} |")
    print()
    print("Free-name search: the destination holds the first K names of photo.jpg's sequence; "
          f"time is the median of {options.runs} runs.")
    print()
    print("| K | name written | seconds | existence tests of the sequence | K+1 | "
          "exactly the names, in order, once each |")
    print("|---|---|---|---|---|---|")
    for taken, seconds, tested, exact, calls, written in names:
        kinds = ", ".join(f"{n} {call}" for call, n in sorted(calls.items()))
        print(f"| {taken} | {written} | {seconds:.3f} | {tested} ({kinds}) | {taken + 1} "
              f"| {'yes' if exact else 'NO'} |")
    print()
    print("Already there: the card copied again into the backup that its first run filled, "
          "veltram --skip-identical against one cmp -s per file; median of "
          f"{options.runs} alternating runs (seconds), and the largest resident size of each "
          "(KiB; of the program alone, and of the loop with its cmp).")
    print()
    print("| files | bytes each | veltram --skip-identical | cmp loop | veltram / cmp loop "
          "| run by run | memory veltram | memory cmp loop |")
    print("|---|---|---|---|---|---|---|---|")
    for count, size, medians, times, peaks in there:
        ratios = [a / b for a, b in zip(times["veltram --skip-identical"], times["cmp loop"])]
        print(f"| {count} | {size} | {medians['veltram --skip-identical']:.3f} "
              f"| {medians['cmp loop']:.3f} "
              f"| {ratio(medians['veltram --skip-identical'], medians['cmp loop'])} "
              f"| {statistics.median(ratios):.3f}x [{min(ratios):.3f}, {max(ratios):.3f}] "
              f"| {peaks['veltram --skip-identical']} | {peaks['cmp loop']} |")
    if counts:
        print()
        print("The program's own instructions (callgrind, children not traced); per file = "
              "(total - total at N=0) / N.")
        print()
        print("| N | instructions | per file |")
        print("|---|---|---|")
        for count, total, per_file in counts:
            print(f"| {count} | {total:,} | {'-' if per_file is None else f'{per_file:,.0f}'} |")
    if wine:
        count, version, medians, times = wine
        print()
        print(f"The Windows program under {version}: N={count} files of {FILE_SIZE} bytes, "
              f"median of {options.runs} alternating runs (seconds).")
        print()
        ratios = [a / b for a, b in zip(times["veltram.exe"], times["copy loop"])]
        print("| N | veltram.exe | copy loop | veltram.exe / copy loop | run by run |")
        print("|---|---|---|---|---|")
        print(f"| {count} | {medians['veltram.exe']:.3f} | {medians['copy loop']:.3f} "
              f"| {ratio(medians['veltram.exe'], medians['copy loop'])} "
              f"| {statistics.median(ratios):.3f}x [{min(ratios):.3f}, {max(ratios):.3f}] |")
    if not all(exact for _, _, _, exact, _, _ in names):
        print("\nThe existence tests were not exactly the names of the sequence.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
