#!/usr/bin/env python3
"""Times a start of gradebook on a damaged data file whose backup already holds it.

The case: studentInfo.txt of N records (10^6 by default) with one damaged
record at its end, and studentInfo.txt.bak the same bytes, as the first
start on that file left it. Each program given is started there with the
input "0" (it loads the file and quits): a program that backs the file up
at every start first keeps the earlier backup under a stamped name (a copy
of the whole file), then copies the file to the backup again, each copy
flushed to disk; one that compares the file with its backup first reads the
backup alone and makes no copy. After each run the folder is put back as it
was (the stamped copy removed), and the runs alternate between the programs.

For each program the table gives the median wall time of the runs and the
bytes the process read and wrote through its calls (rchar and wchar of
/proc/PID/io, summed over the process by its parent shell, less the shell's
own), what it said on standard error, and what it left beside the data file.

    python3 bench/backup_cost.py PROGRAM [PROGRAM ...] [--records N] [--runs N]

Needs Python 3.8 or later on Linux.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from run import machine

DAMAGED = b"1 A F x 1 1 3\n"  # a word where a score belongs


def data_file(records):
    """Returns the bytes of a data file of `records` records and one damaged one."""
    lines = [
        f"{100000 + i} {'学生' if i % 2 == 0 else 'student'}{i} {'女' if i % 3 == 0 else 'M'} "
        f"{i % 101} {-i} 60 {i}\n"
        for i in range(records)
    ]
    return "".join(lines).encode() + DAMAGED


IO_SCRIPT = '"$0" <"$1" >/dev/null 2>"$2"; cat /proc/$$/io'


def io_counts(text):
    """Returns rchar and wchar from the text of /proc/PID/io."""
    counts = {}
    for line in text.splitlines():
        key, _, value = line.partition(":")
        counts[key.strip()] = int(value)
    return counts["rchar"], counts["wchar"]


def run_once(program, folder, input_path, err_path):
    """Starts `program` in `folder`; returns seconds, bytes read, bytes written."""
    start = time.perf_counter()
    done = subprocess.run(["sh", "-c", IO_SCRIPT, program, input_path, err_path], cwd=folder,
                          capture_output=True, text=True, check=True)
    seconds = time.perf_counter() - start
    return (seconds, *io_counts(done.stdout))


def shell_overhead(folder, input_path, err_path):
    """The bytes the shell itself reads and writes around a run of `true`."""
    return run_once("/bin/true", folder, input_path, err_path)[1:]


def restore(folder, original):
    """Puts the folder back: the data file and its backup, nothing else."""
    for name in os.listdir(folder):
        if name not in ("studentInfo.txt", "studentInfo.txt.bak", "in.txt", "err.txt"):
            os.remove(os.path.join(folder, name))
    for name in ("studentInfo.txt", "studentInfo.txt.bak"):
        path = os.path.join(folder, name)
        if os.path.getsize(path) != len(original):
            with open(path, "wb") as out:
                out.write(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in args.programs]
    for program in programs:
        if not os.access(program, os.X_OK):
            sys.exit(f"not a program: {program}")

    original = data_file(args.records)
    folder = tempfile.mkdtemp(prefix="backup-cost-")
    try:
        for name in ("studentInfo.txt", "studentInfo.txt.bak"):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(original)
        input_path = os.path.join(folder, "in.txt")
        err_path = os.path.join(folder, "err.txt")
        with open(input_path, "w") as out:
            out.write("0\n")
        base_read, base_written = shell_overhead(folder, input_path, err_path)

        results = {program: [] for program in programs}
        said = {}
        left = {}
        for _ in range(args.runs):
            for program in programs:
                restore(folder, original)
                results[program].append(run_once(program, folder, input_path, err_path))
                with open(err_path, encoding="utf-8", errors="replace") as err:
                    said[program] = err.read().strip().splitlines()
                left[program] = sorted(n for n in os.listdir(folder)
                                       if n not in ("studentInfo.txt", "in.txt", "err.txt"))
        restore(folder, original)

        print(f"{machine()}; data file {len(original):,} bytes ({args.records:,} records and one damaged), "
              f"its backup the same; median of {args.runs} runs each, alternating")
        print()
        print("| program | wall time | bytes read | bytes written |")
        print("|---|---|---|---|")
        for program in programs:
            runs = results[program]
            seconds = statistics.median(r[0] for r in runs)
            read = statistics.median(r[1] for r in runs) - base_read
            written = statistics.median(r[2] for r in runs) - base_written
            print(f"| {program} | {seconds * 1000:.0f} ms | {read:,.0f} | {written:,.0f} |")
        print()
        for program in programs:
            print(f"{program}:")
            for line in said[program]:
                print(f"    stderr: {line}")
            print(f"    left beside the data file: {', '.join(left[program])}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
