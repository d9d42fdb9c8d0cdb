#!/usr/bin/env python3
"""Times gradebook against the plain C baseline program and prints the ratios.

Builds both in Release (in build-bench/), generates data files from a fixed
seed, then:
  1. times the whole programs end to end with hyperfine (start-up, listing to
     a file, one add with its save, search by number and by name for the last
     record), and their peak resident memory with /usr/bin/time;
  2. runs the Google Benchmark timings of load, save, list and search.
Needs cmake, a C and C++ compiler, Google Benchmark (libbenchmark-dev),
hyperfine and GNU time (Debian packages hyperfine and time).

    python3 bench/run.py            # everything, as in docs/development.md
    python3 bench/run.py --quick    # fewer runs, for a first look
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")

# Each end-to-end operation: its name, the input piped in (given the last
# record's number and name), and the most ours may take relative to the
# baseline at 10^6 records.
OPERATIONS = [
    ("start-up", lambda last_id, last_name: "0\n", 0.4),
    ("listing", lambda last_id, last_name: "5 0\n", 0.4),
    ("add + save", lambda last_id, last_name: "1 19990001 新同学 男 90 85 77 0\n", 0.7),
    ("search by number", lambda last_id, last_name: f"4 1 {last_id} 0\n", 1.0),
    ("search by name", lambda last_id, last_name: f"4 2 {last_name} 0\n", 1.0),
]
SCALING_LIMIT = 12.0  # time at 10^6 over time at 10^5
MEMORY_LIMIT = 1.05   # peak resident memory, ours over the baseline's
MICRO_OPERATIONS = ["Load", "Save", "List", "SearchById", "SearchByName"]


def run(command, **kwargs):
    """Runs a command, stopping the script if it fails."""
    return subprocess.run(command, check=True, **kwargs)


def build_targets(targets=None, jobs=2):
    """Configures build-bench/ in Release and builds `targets` there (every target when None)."""
    run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DGRADEBOOK_TESTS=OFF"],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", BUILD, f"-j{jobs}"] + (["--target"] + targets if targets else []),
        stdout=subprocess.DEVNULL)


def build():
    """Configures and builds the program, the baseline and the benchmarks."""
    build_targets()
    programs = {
        "ours": os.path.join(BUILD, "gradebook"),
        "baseline": os.path.join(BUILD, "bench", "baseline_gradebook"),
    }
    for path in list(programs.values()) + [os.path.join(BUILD, "bench", "gradebook_bench")]:
        if not os.path.exists(path):
            sys.exit(f"not built: {path} (is Google Benchmark installed? Debian: libbenchmark-dev)")
    return programs


def make_data(work, count):
    """Writes the data file of `count` records. Returns its path, the last number and name."""
    path = os.path.join(work, f"data-{count}.txt")
    out = run([os.path.join(BUILD, "bench", "make_data"), str(count), path],
              capture_output=True, text=True).stdout.split()
    return path, out[0], out[1]


def peak_memory_kib(program, directory, input_path, runs):
    """Returns the median peak resident memory of `runs` runs, in KiB."""
    peaks = []
    for _ in range(runs):
        with open(input_path, "rb") as stdin:
            result = subprocess.run(["/usr/bin/time", "-f", "%M", program], cwd=directory, stdin=stdin,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
        peaks.append(int(result.stderr.strip().splitlines()[-1]))
    return statistics.median(peaks)


def end_to_end(work, programs, count, runs):
    """Times every operation at `count` records, ours beside the baseline.

    Returns {operation: {"ours": seconds, "baseline": seconds}} of medians,
    and {"ours": KiB, "baseline": KiB} of peak memory at start-up.
    """
    data, last_id, last_name = make_data(work, count)
    directories = {}
    for name in programs:
        directories[name] = os.path.join(work, f"{name}-{count}")
        os.makedirs(directories[name], exist_ok=True)
    restores = {name: f"cp {data} {directory}/studentInfo.txt" for name, directory in directories.items()}
    for restore in restores.values():
        run(["sh", "-c", restore])
    medians = {}
    for operation, make_input, _ in OPERATIONS:
        input_path = os.path.join(work, f"input-{count}-{operation.replace(' ', '_')}.txt")
        with open(input_path, "w", encoding="utf-8") as f:
            f.write(make_input(last_id, last_name))
        commands = [f"cd {directories[name]} && exec {programs[name]} < {input_path} > output.txt"
                    for name in programs]
        json_path = os.path.join(work, "hyperfine.json")
        prepares = []
        for name in programs:  # each program's run starts from the generated file
            prepares += ["--prepare", restores[name]]
        hyperfine = subprocess.run(["hyperfine", "--style", "none", "--warmup", "1", "--runs", str(runs)]
                                   + prepares + ["--export-json", json_path] + commands,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if hyperfine.returncode != 0:
            sys.exit(f"hyperfine failed:\n{hyperfine.stderr}")
        with open(json_path, encoding="utf-8") as f:
            results = json.load(f)["results"]
        medians[operation] = {name: result["median"] for name, result in zip(programs, results)}
        check_same_output(directories, operation)
    start_input = os.path.join(work, f"input-{count}-start-up.txt")
    memory = {name: peak_memory_kib(programs[name], directories[name], start_input, 5) for name in programs}
    return medians, memory


def check_same_output(directories, operation):
    """Warns when the two programs printed or saved different bytes."""
    for file in ("output.txt", "studentInfo.txt"):
        contents = []
        for directory in directories.values():
            with open(os.path.join(directory, file), "rb") as f:
                contents.append(f.read())
        if contents[0] != contents[1]:
            print(f"warning: after {operation}, {file} differs between the programs", file=sys.stderr)


def micro(runs_per_case):
    """Runs the Google Benchmark timings. Returns {(operation, variant, count): median ms}."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        json_path = f.name
    try:
        run([os.path.join(BUILD, "bench", "gradebook_bench"), f"--benchmark_repetitions={runs_per_case}",
             "--benchmark_report_aggregates_only=true", f"--benchmark_out={json_path}",
             "--benchmark_out_format=json"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(json_path, encoding="utf-8") as f:
            report = json.load(f)
    finally:
        os.unlink(json_path)
    medians = {}
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name", "median") != "median":
            continue
        operation, variant, count = entry["run_name"].split("/")[:3]
        medians[(operation, variant, int(count))] = entry["real_time"]  # in ms, as registered
    return medians


def machine():
    """Returns a line naming the machine: its processor model and count."""
    model = "unknown processor"
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} processors (nproc {len(os.sched_getaffinity(0))})"


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="fewer runs (a first look, not for docs/development.md)")
    parser.add_argument("--no-micro", action="store_true", help="skip the Google Benchmark timings")
    args = parser.parse_args()
    for tool in ("cmake", "hyperfine"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (Debian: apt-get install {tool})")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("GNU time is needed (Debian: apt-get install time)")
    programs = build()
    print(f"Machine: {machine()}")

    small, large = 100000, 1000000
    with tempfile.TemporaryDirectory(prefix="gradebook-e2e-") as work:
        times, memory = {}, {}
        for count, runs in ((small, 5 if args.quick else 20), (large, 3 if args.quick else 11)):
            times[count], memory[count] = end_to_end(work, programs, count, runs)

    failures = 0
    print("\nWhole program, piped input, output to a file (median wall time):")
    print(f"{'operation':<18}{'records':>9}{'ours ms':>10}{'baseline ms':>13}{'ratio':>8}"
          f"{'target':>8}  result")
    for operation, _, target in OPERATIONS:
        for count in (small, large):
            ours, base = times[count][operation]["ours"], times[count][operation]["baseline"]
            ratio = ours / base
            line = f"{operation:<18}{count:>9}{ours * 1e3:>10.1f}{base * 1e3:>13.1f}{ratio:>8.2f}"
            if count == large:
                failures += ratio > target
                line += f"{'<=' + format(target, '.1f'):>8}  {verdict(ratio <= target)}"
            print(line)

    print(f"\nScaling, time at {large} over time at {small} (target <= {SCALING_LIMIT:.0f}):")
    for operation, _, _ in OPERATIONS:
        ours = times[large][operation]["ours"] / times[small][operation]["ours"]
        base = times[large][operation]["baseline"] / times[small][operation]["baseline"]
        failures += ours > SCALING_LIMIT
        print(f"{operation:<18} ours {ours:5.1f}x   baseline {base:5.1f}x   {verdict(ours <= SCALING_LIMIT)}")

    print("\nPeak resident memory at start-up (median of 5 runs):")
    for count in (small, large):
        ratio = memory[count]["ours"] / memory[count]["baseline"]
        line = (f"{count:>9} records: ours {memory[count]['ours'] / 1024:7.1f} MiB, "
                f"baseline {memory[count]['baseline'] / 1024:7.1f} MiB, ratio {ratio:.3f}")
        if count == large:
            failures += ratio > MEMORY_LIMIT
            line += f" (target <= {MEMORY_LIMIT}) {verdict(ratio <= MEMORY_LIMIT)}"
        print(line)

    if not args.no_micro:
        medians = micro(2 if args.quick else 5)
        counts = sorted({key[2] for key in medians})
        print("\nGoogle Benchmark, one operation in process (median ms; ratio ours/baseline):")
        print(f"{'operation':<24}" + "".join(f"{c:>22}" for c in counts))
        for operation in MICRO_OPERATIONS:
            variants = sorted({key[1] for key in medians if key[0] == operation},
                              key=lambda v: (v == "baseline", v))
            for variant in variants:
                cells = []
                for c in counts:
                    value = medians.get((operation, variant, c))
                    base = medians.get((operation, "baseline", c))
                    cell = f"{value:.3f}" if value is not None else "-"
                    if variant != "baseline" and value is not None and base:
                        cell += f" ({value / base:.2f})"
                    cells.append(f"{cell:>22}")
                print(f"{operation + '/' + variant:<24}" + "".join(cells))

    print(f"\n{'All targets met.' if failures == 0 else f'{failures} target(s) missed.'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
