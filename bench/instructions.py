#!/usr/bin/env python3
"""Counts gradebook's instructions a record for a start-up, a listing and a save, programs side by side.

Each program given (a path, or a git revision that is built for the run)
and the plain C stdio form of the program (bench/baseline_main.c) run as
whole processes under valgrind's callgrind, which counts the same
instructions from run to run whatever else the machine does. Each run is
in a fresh folder holding a copy of the data file, in LC_ALL=C.UTF-8, with
its input piped in and its output thrown away:
  start-up and quit          input "0"
  listing                    input "5 0"
  one save (an add)          input "1 19990001 新同学 男 90 85 77 0"
on the generator's UTF-8 file of N records of Chinese and Latin names
(bench/make_data, N = 100,000 by default) and on an empty file. It prints
    start-up, a record     (Ir(start-up, N) - Ir(start-up, empty)) / N
    listing, a row         (Ir(listing, N) - Ir(start-up, N)) / N
    save, a record         (Ir(save, N) - Ir(start-up, N)) / N
beside the targets, then the raw counts. With --profile it also prints the
functions that cost most in each start-up at N (callgrind_annotate). With
--benchmarks it also counts the same three rows in process: one iteration
of gradebook_bench's cases Load, List and Save (ours and the stdio form's)
at N, counting only inside the functions each case times, a record.

Then, unless --no-timing, it times the whole start-up at 10^6 records
against `cat studentInfo.txt > /dev/null` of the same file (page cache
warm), the runs of every command interleaved: the median of each, its
ratio to cat's and to the stdio form's, and each one's peak resident
memory against the first program's. hyperfine (Debian: hyperfine) times
the runs when it is installed, else this script does; GNU time (Debian:
time) measures the memory when it is installed, else wait4 does.

    python3 bench/instructions.py --rev main --program build/gradebook
    python3 bench/instructions.py --rev main --rev HEAD --profile self
    python3 bench/instructions.py --program build/gradebook --no-timing --records 10000

Needs Python 3.8 or later on Linux, cmake and a C and C++ compiler (the stdio
form and the data generator are built in build-bench/, the revisions in a
temporary git worktree each, in Release), valgrind, and git for --rev.
Nothing it prints is a pass or a fail, and it fails only when a program
cannot be built or run.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import encoding_cost
from encoding_cost import environment, instructions, run_once, spread, timed
from run import BUILD, ROOT, build_targets, machine, make_data

LOCALE = "C.UTF-8"

# (operation, what the table calls its row, input piped in, target in instructions a record)
OPERATIONS = [
    ("start-up", "start-up and quit, a record", b"0\n", 450),
    ("listing", "listing, a row", b"5 0\n", 250),
    ("save", "one save, a record", "1 19990001 新同学 男 90 85 77 0\n".encode(), 200),
]
TIME_TARGET = 10  # start-up at 10^6 records, as a multiple of cat's time
TIME_RECORDS = 1000000


# The Google Benchmark cases of each row, ours and the stdio form's, and the functions whose
# instructions each one's iteration times (callgrind counts inside them alone).
BENCH_CASES = [
    ("start-up", "Load/ours", ["prepareHeapFor(*", "readFile(Node*, *"], "Load/baseline", ["baseLoad"]),
    ("listing", "List/ours", ["printStuInfo(*", "flushOutput(*"], "List/baseline", ["baseList"]),
    ("save", "Save/ours", ["saveFile(Node*, *"], "Save/baseline", ["baseSave"]),
]
BENCH_SIZES = (1000, 10000, 100000, 1000000)  # what gradebook_bench registers


class Subject:
    """A program in the comparison: what the tables call it, its path, and its tree's
    gradebook_bench or None."""

    def __init__(self, label, path, bench=None):
        self.label = label
        self.path = path
        self.bench = bench


def git(*arguments, capture=True):
    """Runs git in the checkout this script belongs to; returns its output."""
    done = subprocess.run(["git", "-C", ROOT] + list(arguments), check=True, text=True,
                          stdout=subprocess.PIPE if capture else subprocess.DEVNULL)
    return done.stdout.strip() if capture else ""


def build_revision(revision, work, jobs, benchmarks):
    """Builds gradebook at `revision` in Release in a temporary worktree, then removes it.

    Returns the Subject of the built program, copied into `work`; with `benchmarks`, its
    gradebook_bench too when the revision has it.
    """
    try:
        commit = git("rev-parse", "--verify", "--quiet", f"{revision}^{{commit}}")
    except subprocess.CalledProcessError:
        sys.exit(f"not a revision of {ROOT}: {revision}")
    tree = os.path.join(work, f"tree-{commit[:12]}")
    program = os.path.join(work, f"gradebook-{commit[:12]}")
    label = f"{revision} ({commit[:7]})"
    bench = program + "-bench"
    if os.path.exists(program):  # the same commit under two names
        return Subject(label, program, bench if os.path.exists(bench) else None)
    print(f"building {revision} ({commit[:12]}) in Release ...", file=sys.stderr)
    git("worktree", "add", "--detach", "--quiet", tree, commit, capture=False)
    try:
        build = os.path.join(tree, "build")
        quiet = {"stdout": subprocess.DEVNULL, "check": True}
        subprocess.run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DGRADEBOOK_TESTS=OFF",
                        f"-DGRADEBOOK_BENCHMARKS={'ON' if benchmarks else 'OFF'}"], **quiet)
        if subprocess.run(["cmake", "--build", build, f"-j{jobs}", "--target", "gradebook"],
                          stdout=subprocess.DEVNULL).returncode != 0:
            sys.exit(f"{revision}: gradebook could not be built (what the build said is above)")
        shutil.copy(os.path.join(build, "gradebook"), program)
        if benchmarks:
            made = subprocess.run(["cmake", "--build", build, f"-j{jobs}", "--target", "gradebook_bench"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if made.returncode == 0:
                shutil.copy(os.path.join(build, "bench", "gradebook_bench"), bench)
            else:
                print(f"{revision}: no gradebook_bench could be built (is Google Benchmark installed?)",
                      file=sys.stderr)
    finally:
        git("worktree", "remove", "--force", tree, capture=False)
    return Subject(label, program, bench if os.path.exists(bench) else None)


def subjects_of(args, work):
    """The programs of the command line in its order, then the stdio form."""
    subjects = []
    for kind, value in args.subjects or [("rev", "HEAD")]:
        if kind == "rev":
            subjects.append(build_revision(value, work, args.jobs, args.benchmarks))
        else:
            path = os.path.abspath(value)
            if not os.access(path, os.X_OK):
                sys.exit(f"not a program: {value}")
            bench = os.path.join(os.path.dirname(path), "bench", "gradebook_bench")
            subjects.append(Subject(value, path, bench if os.access(bench, os.X_OK) else None))
    subjects.append(Subject("stdio C form", os.path.join(BUILD, "bench", "baseline_gradebook")))
    return subjects


def write_inputs(work):
    """Writes each operation's input to a file; returns {operation: path}."""
    paths = {}
    for operation, _, piped, _ in OPERATIONS:
        paths[operation] = os.path.join(work, f"input-{operation}.txt")
        with open(paths[operation], "wb") as f:
            f.write(piped)
    return paths


def count_all(subjects, data, empty, inputs, work, jobs, profile):
    """Counts every operation of every subject on both files, `jobs` runs at a time.

    Returns {(subject index, operation, "full" or "empty"): instructions} and, when `profile`,
    {subject index: the callgrind file of its start-up on the full file}.
    """
    env = environment(LOCALE)
    runs, profiles = {}, {}
    for i, _ in enumerate(subjects):
        for operation, _, _, _ in OPERATIONS:
            for size, path in (("full", data), ("empty", empty)):
                out = os.devnull
                if profile and operation == "start-up" and size == "full":
                    out = profiles[i] = os.path.join(work, f"callgrind-{i}.out")
                runs[(i, operation, size)] = (path, out)
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {key: pool.submit(instructions, subjects[key[0]].path, path, work, inputs[key[1]], env, out)
                   for key, (path, out) in runs.items()}
        return {key: future.result() for key, future in futures.items()}, profiles


def check_runs(subjects, data, inputs, work):
    """Runs each operation of each subject once on the full file, outside callgrind.

    Returns notes on what did not go as it should: an exit status other than 0, anything said
    on stderr, a start-up or a listing that changed the data file, a save that did not.
    """
    notes = []
    for s in subjects:
        for operation, _, _, _ in OPERATIONS:
            _, _, unchanged, errors, status = run_once(s.path, data, work, inputs[operation], environment(LOCALE))
            if status != 0:
                notes.append(f"{s.label}, {operation}: exit status {status}")
            if errors:
                notes.append(f"{s.label}, {operation}: said on stderr: {errors.decode(errors='replace').strip()}")
            if unchanged != (operation != "save"):
                notes.append(f"{s.label}, {operation}: the data file {'did not change' if unchanged else 'changed'}")
    return notes


def per_record(counts, i, operation, records):
    """The instructions a record of one row, as the module's docstring defines them."""
    if operation == "start-up":
        return (counts[(i, "start-up", "full")] - counts[(i, "start-up", "empty")]) / records
    return (counts[(i, operation, "full")] - counts[(i, "start-up", "full")]) / records


def count_case(bench, case, functions, records, work):
    """The instructions callgrind counts inside `functions` in one iteration of a benchmark case."""
    toggles = [f"--toggle-collect={f}" for f in functions]
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", "--collect-atstart=no"]
                          + toggles + [bench, f"--benchmark_filter=^{case}/{records}/", "--benchmark_min_time=0"],
                          cwd=work, env=environment(LOCALE), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          check=False)
    collected = re.search(rb"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or collected is None:
        sys.exit(f"{bench} {case} failed under callgrind:\n{done.stderr.decode(errors='replace')}")
    return int(collected.group(1))


def print_bench_counts(subjects, records, work, jobs):
    """Counts and prints each row's Google Benchmark case of each subject that has them."""
    print(f"\nThe same rows in process (gradebook_bench, one iteration of each case at {records:,} records, "
          "callgrind counting inside the functions it times):")
    benched = [s for s in subjects if s.bench]
    if records not in BENCH_SIZES or not benched:
        print("  none: " + ("the cases are at 10^3 to 10^6 records" if benched else
                            "no gradebook_bench was built beside the programs"))
        return
    columns = [(s.label, s.bench, 1) for s in benched] + [("stdio C form", benched[0].bench, 3)]
    runs = {}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for j, (_, bench, which) in enumerate(columns):
            for row in BENCH_CASES:
                runs[(j, row[0])] = pool.submit(count_case, bench, row[which], row[which + 1], records, work)
        counts = {key: future.result() for key, future in runs.items()}
    width = max(14, max(len(c[0]) for c in columns) + 2)
    rows = []
    for operation, our_case, _, _, _ in BENCH_CASES:
        row = [f"{operation} ({our_case.split('/')[0]})"]
        for j in range(len(columns)):
            value = counts[(j, operation)] / records
            row.append(f"{value:,.0f}" if value >= 1 else "renamed?")  # nothing counted: no such function
        rows.append(row)
    print_table([""] + [c[0] for c in columns], rows, [30] + [width] * len(columns))


def print_table(header, rows, widths):
    """Prints `rows` under `header`, the first column left-aligned, the others right-aligned."""
    for row in [header] + rows:
        print("".join(f"{cell:<{widths[0]}}" if j == 0 else f"{cell:>{widths[j]}}" for j, cell in enumerate(row)))


def print_counts(subjects, counts, records):
    """Prints the three rows of instructions a record, and the raw counts under them."""
    width = max(14, max(len(s.label) for s in subjects) + 2)
    widths = [30] + [width] * len(subjects) + [10]
    print(f"\nInstructions a record, whole process, {records:,} records, LC_ALL={LOCALE} (callgrind Ir):")
    rows = [[row] + [f"{per_record(counts, i, operation, records):,.0f}" for i in range(len(subjects))]
            + [f"<= {target}"] for operation, row, _, target in OPERATIONS]
    print_table([""] + [s.label for s in subjects] + ["target"], rows, widths)
    print("\nThe counts (instructions of the whole run; \"empty\": on an empty data file):")
    rows = []
    for operation, _, _, _ in OPERATIONS:
        for size in ("full", "empty"):
            name = f"{operation}, {records:,} records" if size == "full" else f"{operation}, empty"
            rows.append([name] + [f"{counts[(i, operation, size)]:,}" for i in range(len(subjects))])
    print_table([""] + [s.label for s in subjects], rows, widths)


ANNOTATED = re.compile(r"^\s*([\d,]+) \(\s*([\d.]+)%\)\s+(.*?)(?: \[(.*)\])?$")


def top_functions(profile_path, inclusive, top):
    """Returns the `top` functions of a callgrind file: (Ir, percent, function, object)."""
    text = subprocess.run(["callgrind_annotate", f"--inclusive={'yes' if inclusive else 'no'}", "--auto=no",
                           "--threshold=100", profile_path], capture_output=True, text=True, check=True).stdout
    lines = text.splitlines()
    start = next((n for n, line in enumerate(lines) if line.rstrip().endswith("file:function")), len(lines))
    functions = []
    for line in lines[start + 2:]:
        found = ANNOTATED.match(line)
        if not found:
            break
        _, _, function = found.group(3).partition(":")  # after the source file, or "???"
        # Above main: the dynamic loader's entry and the C library's start.
        if inclusive and (function.startswith("0x") or "below main" in function or "__libc_start" in function):
            continue
        functions.append((int(found.group(1).replace(",", "")), float(found.group(2)), function,
                          os.path.basename(found.group(4) or "")))
        if len(functions) == top:
            break
    return functions


def print_profiles(subjects, profiles, records, inclusive, top):
    """Prints the top functions of each subject's start-up."""
    kind = "inclusive (with what they call)" if inclusive else "self (their own instructions)"
    for i, path in profiles.items():
        print(f"\nStart-up of {subjects[i].label} at {records:,} records, top {top} functions, {kind}:")
        print(f"{'Ir':>14}{'%':>7}{'a record':>10}  function")
        for ir, percent, function, obj in top_functions(path, inclusive, top):
            where = f"  [{obj}]" if obj and obj != os.path.basename(subjects[i].path) else ""
            print(f"{ir:>14,}{percent:>7.1f}{ir / records:>10,.1f}  {function}{where}")


def time_with_hyperfine(commands, env, rounds, runs):
    """Times the shell `commands` with hyperfine in `env`, `rounds` rounds of `runs` runs of each.

    Returns the seconds of every run, one list per command.
    """
    times = [[] for _ in commands]
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        for _ in range(rounds):
            done = subprocess.run(["hyperfine", "--style", "none", "--warmup", "1", "--runs", str(runs),
                                   "--export-json", out.name] + commands,
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode != 0:
                sys.exit(f"hyperfine failed:\n{done.stderr}")
            with open(out.name, encoding="utf-8") as f:
                for i, result in enumerate(json.load(f)["results"]):
                    times[i] += result["times"]
    return times


def time_in_loop(commands, env, runs, gnu_time):
    """Runs each command once a round, for a warm-up round and `runs` more, the order turning.

    `commands` are (argument list, folder, input file or None); `gnu_time` as timed() takes it.
    Returns the seconds and the peak resident KiB of every counted run, one list of each per
    command.
    """
    times = [[] for _ in commands]
    peaks = [[] for _ in commands]
    for round_number in range(runs + 1):
        for k in range(len(commands)):
            i = (k + round_number) % len(commands)
            command, folder, input_path = commands[i]
            with open(input_path or os.devnull, "rb") as stdin:
                seconds, peak, status = timed(command, folder, env, stdin, subprocess.DEVNULL, subprocess.DEVNULL,
                                              gnu_time)
            if status != 0:
                sys.exit(f"{' '.join(command)} ended with exit status {status}")
            if round_number > 0:
                times[i].append(seconds)
                peaks[i].append(peak)
    return times, peaks


def compare_times(subjects, inputs, work, runs):
    """Times every subject's start-up at 10^6 records beside cat of the same file, and prints the ratios."""
    data, _, _ = make_data(work, TIME_RECORDS)
    env = environment(LOCALE)
    size = os.path.getsize(data)
    folders = []
    for i in range(len(subjects) + 1):  # the last one is cat's
        folders.append(os.path.join(work, f"timing-{i}"))
        os.makedirs(folders[-1])
        shutil.copyfile(data, os.path.join(folders[-1], "studentInfo.txt"))
    start_up = inputs["start-up"]
    # (label, argument list, folder, input)
    commands = [(s.label, [s.path], folders[i], start_up) for i, s in enumerate(subjects)]
    commands.append(("cat studentInfo.txt", ["cat", "studentInfo.txt"], folders[-1], None))
    loop = [(argv, folder, input_path) for _, argv, folder, input_path in commands]
    gnu_time = os.access(encoding_cost.GNU_TIME, os.X_OK)
    if shutil.which("hyperfine"):
        rounds = max(1, runs // 3)
        shell = [f"cd {folder} && exec {' '.join(argv)} < {input_path or '/dev/null'} > /dev/null"
                 for _, argv, folder, input_path in commands]
        times = time_with_hyperfine(shell, env, rounds, 3)
        how = (f"hyperfine, {rounds} round{'s' if rounds > 1 else ''} of 3 runs of each command after a "
               "warm-up run (the shell's start taken off)")
    else:
        times, peaks = time_in_loop(loop + [(["true"], folders[-1], None)], env, runs, False)
        commands.append(("true (a process started)", ["true"], folders[-1], None))
        how = (f"this script's own loop, {runs} rounds after a warm-up round, each command once a round; "
               "hyperfine is NOT installed (Debian: apt-get install hyperfine), so each time holds the "
               "start of a process from Python: see the line \"true\"")
    if gnu_time or len(times) == len(loop):  # the loop's own runs are not GNU time's, or there are none
        _, peaks = time_in_loop(loop, env, 3, gnu_time)
    memory = "GNU time, median of 3 runs" if gnu_time else (
        "wait4, as GNU time is not installed (Debian: time): never less than this script's own "
        f"{peak_self_kib() / 1024:.1f} MiB")
    medians = [statistics.median(t) for t in times]
    cat = medians[len(subjects)]
    base = medians[len(subjects) - 1]
    reference = statistics.median(peaks[0])
    print(f"\nWhole process at {TIME_RECORDS:,} records ({size:,} bytes), start-up (input \"0\") beside "
          f"`cat studentInfo.txt > /dev/null`, LC_ALL={LOCALE}, page cache warm:")
    print(f"  timed by {how};\n  peak resident memory by {memory}")
    width = max(26, max(len(c[0]) for c in commands) + 2)
    rows = []
    for i, (label, _, _, _) in enumerate(commands):
        row = [label, f"{medians[i] * 1e3:.1f}", f"{spread(times[i]):.0f}", f"{medians[i] / cat:.2f}"]
        row.append(f"{medians[i] / base:.2f}" if i < len(subjects) else "")
        if i < len(peaks):
            peak = statistics.median(peaks[i])
            row += [f"{peak / 1024:.1f}", f"{peak / reference:.3f}" if i < len(subjects) else ""]
        rows.append(row)
    print_table(["", "median ms", "iqr%", "x cat", "x stdio", "peak MiB", "x first"], rows,
                [width, 11, 6, 8, 9, 10, 9])
    print(f"  targets: start-up <= {TIME_TARGET} x cat; peak memory no more than {subjects[0].label}'s "
          "(x first <= 1)")
    print("  iqr%: the middle half of the runs' times as a share of their median")


def peak_self_kib():
    """This script's own peak resident memory, in KiB."""
    import resource  # only where wait4 measures the memory
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n".join(__doc__.splitlines()[1:]))
    parser.add_argument("--rev", dest="subjects", action="append", type=lambda v: ("rev", v), metavar="REV",
                        help="a git revision of this checkout, built in Release for the run (repeatable)")
    parser.add_argument("--program", dest="subjects", action="append", type=lambda v: ("program", v),
                        metavar="PATH", help="a built gradebook program (repeatable); with no --rev and no "
                        "--program, --rev HEAD")
    parser.add_argument("--records", type=int, default=100000, help="records of the counted file (default 100,000)")
    parser.add_argument("--profile", choices=("inclusive", "self"),
                        help="also print the top functions of each start-up, inclusive or self")
    parser.add_argument("--top", type=int, default=15, help="how many functions --profile prints (default 15)")
    parser.add_argument("--runs", type=int, default=21, help="timed runs of each command at 10^6 (default 21)")
    parser.add_argument("--benchmarks", action="store_true",
                        help="also count the rows' Google Benchmark cases (gradebook_bench) of each revision, "
                        "and of each program that has bench/gradebook_bench beside it")
    parser.add_argument("--no-timing", action="store_true", help="count only: leave out the timing at 10^6")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1),
                        help="builds' jobs and counts run at once (default 4)")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # the tables between the notes of progress on stderr
    for tool in ("cmake", "valgrind", "callgrind_annotate"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (Debian: apt-get install {'cmake' if tool == 'cmake' else 'valgrind'})")
    if args.records <= 0:
        sys.exit("--records must be a positive number")

    print("building the stdio form and the data generator in build-bench/ ...", file=sys.stderr)
    build_targets(["baseline_gradebook", "make_data"], args.jobs)
    with tempfile.TemporaryDirectory(prefix="gradebook-instructions-") as work:
        subjects = subjects_of(args, work)
        print(f"Machine: {machine()}")
        for s in subjects:
            print(f"  {s.label}: {s.path}")
        inputs = write_inputs(work)
        data, _, _ = make_data(work, args.records)
        empty = os.path.join(work, "empty.txt")
        open(empty, "wb").close()
        print(f"counting {len(subjects) * len(OPERATIONS) * 2} runs under callgrind ...", file=sys.stderr)
        counts, profiles = count_all(subjects, data, empty, inputs, work, args.jobs, args.profile)
        print_counts(subjects, counts, args.records)
        notes = check_runs(subjects, data, inputs, work)
        if notes:
            print("\nNot as it should be (read those counts with care):")
            for note in notes:
                print(f"  {note}")
        if args.profile:
            print_profiles(subjects, profiles, args.records, args.profile == "inclusive", args.top)
        if args.benchmarks:
            print_bench_counts(subjects, args.records, work, args.jobs)
        if not args.no_timing:
            print(f"timing at {TIME_RECORDS:,} records ...", file=sys.stderr)
            compare_times(subjects, inputs, work, args.runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
