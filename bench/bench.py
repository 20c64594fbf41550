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
  6. With --durable: copies that are on the medium when the run ends, on an ext4 file system in
     a loop image (on the disk, and in memory) and on tmpfs (all need root): the program
     against the durable floor, a loop of cp that flushes each copy and the folder at the end,
     and --verify against that floor with each copy read back once from the medium, and
     compared with its source.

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
        # names of photo.jpg's sequence in the destination, in the order made.
        trace = os.path.join(work, "trace")
        status = tools.program_run(work, answers, [
            "strace", "-y", "-o", trace, "-e", "trace=%stat,%file", tools.program])[1]
        if status != 0:
            sys.exit(f"K={taken}: status {status} under strace")
        os.unlink(free)
        # The names are looked up by their bare names in the destination held (fstatat on its
        # descriptor); the calls that copy and move a file there are no existence tests.
        candidate = re.compile(r'^(\w*stat\w*)\(\d+<' + re.escape(os.path.realpath(destination)) +
                               r'>, "(photo\d*\.jpg)"')
        tested = []
        calls = {}
        with open(trace) as lines:
            for line in lines:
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


class Medium:
    """A file system of its own for the destination, mounted on `folder` for as long as it is in
    use: ext4 in a loop image whose file lies in the build tree, so that a flush of the device
    reaches the machine's disk; ext4-ram, the same with the image in memory (/dev/shm), where
    the device's flush costs nothing but ext4's own work stays, without the disk's spread from
    run to run; or tmpfs, where a flush costs nothing at all."""

    def __init__(self, kind, scratch, size):
        self.kind, self.folder = kind, os.path.join(scratch, f"medium-{kind}")
        place = "/dev/shm" if kind == "ext4-ram" else scratch
        self.image, self.loop = os.path.join(place, f"veltram-bench-{os.getpid()}.img"), None
        self.size = size

    def __enter__(self):
        os.makedirs(self.folder)
        if self.kind == "tmpfs":
            subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={self.size}", "tmpfs",
                            self.folder], check=True)
            return self
        subprocess.run(["truncate", "-s", str(self.size), self.image], check=True)
        subprocess.run(["mkfs.ext4", "-q", "-F", self.image], check=True)
        self.loop = subprocess.run(["losetup", "-f", "--show", self.image], check=True,
                                   capture_output=True, text=True).stdout.strip()
        subprocess.run(["mount", "-t", "ext4", self.loop, self.folder], check=True)
        return self

    def __exit__(self, *_):
        subprocess.run(["umount", self.folder])
        if self.loop:
            subprocess.run(["losetup", "-d", self.loop])
        if os.path.exists(self.image):
            os.unlink(self.image)


DURABLE_KINDS = ["veltram", "durable floor", "veltram --verify", "durable floor + read",
                 "durable floor + compare", "cp loop"]


def durable(tools, scratch, sets, media, runs, show):
    """Each set copied onto each medium by the program, with and without --verify, and by the
    floor loops; between two runs the copies are removed and everything written out, so that no
    run pays for another's writes."""
    rows = []
    largest = max(count * size for count, size in sets)
    for kind in media:
        with Medium(kind, scratch, 2 * largest + (256 << 20)) as medium:
            for count, size in sets:
                work = os.path.join(scratch, f"durable-{count}x{size}")
                source = os.path.join(work, "card")
                make_files(source, [f"IMG_{number:05d}.jpg" for number in range(count)], size)
                destination = os.path.join(medium.folder, "backup")
                answers = [source, destination, "jpg"]
                commands = {
                    "veltram": lambda: tools.program_run(work, answers),
                    "veltram --verify": lambda: tools.program_run(
                        work, answers, [tools.program, "--verify"]),
                    "durable floor": lambda: tools.timed(
                        ["plain", tools.loop, "--durable", source, destination]),
                    "durable floor + read": lambda: tools.timed(
                        ["plain", tools.loop, "--durable-read", source, destination]),
                    "durable floor + compare": lambda: tools.timed(
                        ["plain", tools.loop, "--durable-compare", source, destination]),
                    "cp loop": lambda: tools.timed(["plain", tools.loop, source, destination]),
                }
                times = {name: [] for name in DURABLE_KINDS}
                for run in range(runs):
                    order = DURABLE_KINDS[run % len(DURABLE_KINDS):] + \
                        DURABLE_KINDS[:run % len(DURABLE_KINDS)]
                    for name in order:
                        os.mkdir(destination)
                        os.sync()
                        seconds, status = commands[name]()
                        copied = [entry for entry in os.listdir(destination)
                                  if not entry.startswith(".")]
                        if status != 0 or len(copied) != count:
                            sys.exit(f"{name}, {count} x {size} bytes on {kind}: status {status}, "
                                     f"{len(copied)} copies")
                        times[name].append(seconds)
                        shutil.rmtree(destination)
                        os.sync()
                    show(f"  {kind} {count} x {size} bytes run {run + 1}/{runs} done "
                         f"(load {load()})")
                medians = {name: statistics.median(values) for name, values in times.items()}
                rows.append((kind, count, size, medians, times))
                shutil.rmtree(work)
    return rows


def shown_size(size):
    for unit, scale in (("MB", 1 << 20), ("KB", 1 << 10)):
        if size >= scale and size % scale == 0:
            return f"{size // scale} {unit}"
    return f"{size} bytes"


def ratio(a, b):
    return f"{a / b:.3f}x"


def print_durable(rows, runs):
    print("Durable copies: each set copied onto an empty folder of the medium, median of "
          f"{runs} alternating runs (seconds); round by round: median [lowest, highest] of the "
          "ratios of each round's runs.")
    print()
    print("| medium | files | veltram | durable floor | veltram / floor | round by round "
          "| veltram --verify | floor + read | --verify / floor + read | round by round "
          "| floor + compare | --verify / floor + compare | cp loop, not flushed |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for kind, count, size, medians, times in rows:
        def by_round(a, b):
            ratios = [x / y for x, y in zip(times[a], times[b])]
            return f"{statistics.median(ratios):.3f}x [{min(ratios):.3f}, {max(ratios):.3f}]"
        print(f"| {kind} | {count} of {shown_size(size)} | {medians['veltram']:.3f} "
              f"| {medians['durable floor']:.3f} "
              f"| {ratio(medians['veltram'], medians['durable floor'])} "
              f"| {by_round('veltram', 'durable floor')} "
              f"| {medians['veltram --verify']:.3f} | {medians['durable floor + read']:.3f} "
              f"| {ratio(medians['veltram --verify'], medians['durable floor + read'])} "
              f"| {by_round('veltram --verify', 'durable floor + read')} "
              f"| {medians['durable floor + compare']:.3f} "
              f"| {ratio(medians['veltram --verify'], medians['durable floor + compare'])} "
              f"| {medians['cp loop']:.3f} |")
    print()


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
    parser.add_argument("--durable", default="",
                        help="COUNT:BYTES of the sets copied onto a medium and flushed, e.g. "
                        "1000:2048,100:1048576,4:268435456 (needs root; empty: not measured)")
    parser.add_argument("--durable-on", default="ext4,ext4-ram,tmpfs",
                        help="the media of --durable: ext4 (a loop image on the disk), ext4-ram "
                        "(a loop image in memory), tmpfs")
    parser.add_argument("--durable-only", action="store_true",
                        help="measure --durable alone, none of the other parts")
    options = parser.parse_args()

    tools = Tools(os.path.abspath(options.build))
    scratch_parent = os.path.abspath(options.scratch or options.build)
    os.makedirs(scratch_parent, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="scratch-", dir=scratch_parent)
    show = lambda text: print(text, file=sys.stderr, flush=True)
    started = time.time()
    flushed = []
    if options.durable:
        if os.geteuid() != 0:
            sys.exit("--durable mounts its media: run it as root")
        show(f"Durable copies ({options.runs} alternating runs each, load {load()}) ...")
        sets = [tuple(int(n) for n in pair.split(":")) for pair in options.durable.split(",")]
        try:
            flushed = durable(tools, scratch, sets, options.durable_on.split(","), options.runs,
                              show)
        finally:
            if options.durable_only:
                shutil.rmtree(scratch, ignore_errors=True)
    if options.durable_only:
        print(f"Machine: {machine()}; load average at the end {load()}; "
              f"{time.time() - started:.0f} s in all.")
        print()
        print_durable(flushed, options.runs)
        return 0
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
    if flushed:
        print()
        print_durable(flushed, options.runs)
    if not all(exact for _, _, _, exact, _, _ in names):
        print("\nThe existence tests were not exactly the names of the sequence.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
