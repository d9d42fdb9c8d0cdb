#!/usr/bin/env python3
"""Times start-up and listing of gradebook programs on a data file in one encoding and a locale in another.

For each program given, in each of four cases of (data file encoding,
locale), it runs the whole program on a generated file of Chinese names
(two to four characters each, sex 男 or 女) in a fresh folder, with piped
input and the output thrown away:
  start-up: loads the file and quits        (input "0\\n")
  listing:  loads, lists every record, quits (input "5\\n0\\n")
and prints the median wall time and the median peak resident memory (as
GNU time reports it) of each. The cases:
  a. a UTF-8 file in C.UTF-8      (one family: nothing to convert)
  b. a GBK file in zh_CN.GBK      (one family: nothing to convert)
  c. a GBK file in C.UTF-8        (every name shown is converted)
  d. a UTF-8 file in zh_CN.GBK    (every name shown is converted)
With two or more programs the runs alternate between them and the table
gives each one's figures beside the first's, with the ratio. One listing
per case and program is also kept and read back in the locale's encoding:
the column "shown" says whether every row came out as the record was
written ("yes") or not ("no", with the count and the first wrong row in
the notes after the table, as well as anything the program said on
stderr and whether it changed the data file).

Needs Python 3.8 or later on Linux, GNU time (Debian: time) and the zh_CN.GBK locale (Debian:
"zh_CN.GBK GBK" in /etc/locale.gen, then locale-gen); cases in a missing
locale are left out.

    python3 bench/encoding_cost.py PROGRAM [PROGRAM ...] [--records N] [--runs N]

With --instructions it counts instead of timing, which a shared machine does
not disturb: each program's start-up (input "0\\n") once per case under
valgrind's callgrind (Debian: valgrind), and one more case, e: case a's file
with one GBK record at its end (a mixed file), and prints the instructions
per record of the whole run.

    python3 bench/encoding_cost.py --instructions PROGRAM [PROGRAM ...] [--records N]
"""

import argparse
import os
import re
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from run import machine

# Common surnames and given-name characters, all in GBK.
SURNAMES = ("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈"
            "姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤")
GIVEN = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂兰文华建国志红玉梅飞鹏宇浩然子涵欣怡梓轩雨萱博文思远佳琪晨阳天翼嘉俊诗"
SEXES = ("男", "女")
SEED = 20240601

# (case, data file encoding as Python names it, locale)
CASES = [
    ("a", "utf-8", "C.UTF-8"),
    ("b", "gbk", "zh_CN.GBK"),
    ("c", "gbk", "C.UTF-8"),
    ("d", "utf-8", "zh_CN.GBK"),
]
LOCALE_CODECS = {"C.UTF-8": "utf-8", "zh_CN.GBK": "gbk"}

# (operation, input piped in)
OPERATIONS = [("start-up", b"0\n"), ("listing", b"5\n0\n")]
GNU_TIME = "/usr/bin/time"


def records(count):
    """Yields the `count` records of the data file, in its order: (number, name, sex, three scores)."""
    rng = random.Random(SEED)  # getrandbits is fixed by the seed across Python versions
    for i in range(count):
        bits = rng.getrandbits(64)
        name = SURNAMES[bits % len(SURNAMES)]
        bits //= len(SURNAMES)
        for _ in range(1 + bits % 3):  # one to three given characters
            bits //= 3
            name += GIVEN[bits % len(GIVEN)]
            bits //= len(GIVEN)
        scores = [rng.getrandbits(16) % 151 for _ in range(3)]
        yield 20240001 + i, name, SEXES[bits % 2], scores


def write_data(path, count, encoding):
    """Writes the data file of `count` records in `encoding` (the same text for every encoding)."""
    text = "".join(f"{number} {name} {sex} {scores[0]} {scores[1]} {scores[2]} {sum(scores)}\n"
                   for number, name, sex, scores in records(count))
    with open(path, "wb") as f:
        f.write(text.encode(encoding))


def wrong_rows(listing, count):
    """Checks the rows of a listing, already decoded, against the records in order.

    Returns how many are missing or differ, and the first such one (expected, got) or None.
    """
    rows = [line for line in listing.split("\n") if line[:1].isdigit() and "|" in line]
    wrong, first = abs(len(rows) - count), None
    for (number, name, sex, scores), row in zip(records(count), rows):
        expected = f"{number}|{name}\t|{sex}\t|" + "".join(f"{v}\t|" for v in scores + [sum(scores)])
        if row != expected:
            wrong += 1
            first = first or (expected, row)
    return wrong, first


def spread(times):
    """The interquartile range of `times` as a percentage of their median (0 for fewer than two)."""
    if len(times) < 2:
        return 0.0
    quartiles = statistics.quantiles(times, n=4)
    return (quartiles[2] - quartiles[0]) / statistics.median(times) * 100


def locale_exists(name):
    """True when the C library has the locale `name` (compared as glibc normalizes names)."""
    def normal(n):
        base, _, codeset = n.partition(".")
        return base + "." + codeset.lower().replace("-", "") if codeset else base
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return normal(name) in {normal(n) for n in listed}


def environment(locale_name):
    """The environment with `locale_name` as the only locale setting."""
    env = {k: v for k, v in os.environ.items() if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE"))}
    env["LANG"] = env["LC_ALL"] = locale_name
    return env


def timed(command, folder, env, stdin, stdout, stderr, gnu_time=True):
    """Runs `command` (a list) in `folder` with the given files as its standard streams.

    Returns (wall seconds, peak resident KiB, exit status). With GNU time installed (and
    `gnu_time`), its own small process starts the command, so the peak is the command's alone.
    Without it the peak is what wait4 reports, which is never less than this script's own
    resident memory, since the child starts as a copy of this process; but the time holds less
    than GNU time's own start.
    """
    if not (gnu_time and os.access(GNU_TIME, os.X_OK)):
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=folder, env=env, stdin=stdin, stdout=stdout, stderr=stderr)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
        return seconds, usage.ru_maxrss, child.returncode
    peak_fd, peak_path = tempfile.mkstemp(suffix=".peak")
    os.close(peak_fd)
    try:
        start = time.perf_counter()
        child = subprocess.run([GNU_TIME, "-f", "%M", "-o", peak_path] + command, cwd=folder, env=env,
                               stdin=stdin, stdout=stdout, stderr=stderr, check=False)
        seconds = time.perf_counter() - start
        with open(peak_path, encoding="ascii") as f:
            peak = int(f.read().split()[-1])
    finally:
        os.unlink(peak_path)
    return seconds, peak, child.returncode


def run_once(program, data, work, input_path, env, output_path=os.devnull):
    """Runs `program` once in a fresh folder holding a copy of `data`, its input from `input_path`.

    Returns (wall seconds, peak resident KiB, whether the data file is unchanged, stderr bytes,
    exit status).
    """
    folder = tempfile.mkdtemp(dir=work)
    try:
        shutil.copyfile(data, os.path.join(folder, "studentInfo.txt"))
        with open(input_path, "rb") as stdin, open(output_path, "wb") as stdout, \
                tempfile.TemporaryFile() as stderr:
            seconds, peak, status = timed([program], folder, env, stdin, stdout, stderr)
            stderr.seek(0)
            errors = stderr.read()
        with open(data, "rb") as a, open(os.path.join(folder, "studentInfo.txt"), "rb") as b:
            unchanged = a.read() == b.read()
        return seconds, peak, unchanged, errors, status
    finally:
        shutil.rmtree(folder)


def check_listing(program, data, work, inputs, env, codec, count):
    """Lists once, keeping the output, and reads it as `codec`.

    Returns (how many rows are not the records as written, a note on the first or on why none
    could be read, whether the data file is unchanged, what the program said on stderr, its
    exit status).
    """
    output = os.path.join(work, "listing.out")
    _, _, unchanged, errors, status = run_once(program, data, work, inputs["listing"], env, output)
    with open(output, "rb") as f:
        raw = f.read()
    os.unlink(output)
    try:
        wrong, first = wrong_rows(raw.decode(codec), count)
    except UnicodeDecodeError as e:
        return count, f"the listing is not {codec} (byte {e.start})", unchanged, errors, status
    note = f"first: {first[1]!r} for {first[0]!r}" if first else "rows missing"
    return wrong, note, unchanged, errors, status


def instructions(program, data, work, input_path, env, profile_path=os.devnull):
    """The instructions callgrind counts in one run of `program` on a copy of `data`.

    The profile is written to `profile_path` (callgrind_annotate reads it).
    """
    folder = tempfile.mkdtemp(dir=work)
    try:
        shutil.copyfile(data, os.path.join(folder, "studentInfo.txt"))
        with open(input_path, "rb") as stdin:
            child = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile_path}", program],
                                   cwd=folder, env=env, stdin=stdin, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, check=False)
        collected = re.search(rb"Collected : (\d+)", child.stderr)
        if collected is None:
            sys.exit(f"callgrind counted nothing for {program}:\n{child.stderr.decode(errors='replace')}")
        return int(collected.group(1))
    finally:
        shutil.rmtree(folder)


def count_instructions(programs, count):
    """Prints the instructions per record of each program's start-up in each case, and case e."""
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is needed (Debian: apt-get install valgrind)")
    print(f"Machine: {machine()}")
    print(f"{count} records, Chinese names of 2-4 characters; instructions per record of a whole start-up")
    for i, program in enumerate(programs):
        print(f"  program {i + 1}: {program}")
    with tempfile.TemporaryDirectory(prefix="gradebook-encoding-") as work:
        data = {}
        for encoding in ("utf-8", "gbk"):
            data[encoding] = os.path.join(work, f"data-{encoding}.txt")
            write_data(data[encoding], count, encoding)
        # Case e: case a's file and one GBK record after it.
        data["mixed"] = os.path.join(work, "data-mixed.txt")
        shutil.copyfile(data["utf-8"], data["mixed"])
        with open(data["mixed"], "ab") as f:
            f.write(f"{20240001 + count} 王芳 女 90 90 90 270\n".encode("gbk"))
        start_up = os.path.join(work, "input-start-up.txt")
        with open(start_up, "wb") as f:
            f.write(b"0\n")
        print()
        print(f"{'case':<5}{'file':<7}{'locale':<11}" + "".join(f"{f'p{i + 1}':>10}" for i in range(len(programs))))
        for case, encoding, locale_name in CASES + [("e", "mixed", "C.UTF-8")]:
            if not locale_exists(locale_name):
                print(f"case {case}: no locale {locale_name}, left out", file=sys.stderr)
                continue
            env = environment(locale_name)
            counts = [instructions(program, data[encoding], work, start_up, env) for program in programs]
            print(f"{case:<5}{encoding.upper():<7}{locale_name:<11}" + "".join(f"{c / count:>10,.0f}" for c in counts))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+", metavar="PROGRAM", help="gradebook programs to time (paths)")
    parser.add_argument("--records", type=int, default=1000000, help="records in the data file (default 10^6)")
    parser.add_argument("--runs", type=int, default=21, help="timed runs of each program per cell (default 21)")
    parser.add_argument("--instructions", action="store_true",
                        help="count each start-up's instructions under callgrind instead of timing")
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in args.programs]
    if args.instructions:
        return count_instructions(programs, args.records)
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("GNU time is needed (Debian: apt-get install time)")
    for program in programs:
        if not os.access(program, os.X_OK):
            sys.exit(f"not a program: {program}")

    print(f"Machine: {machine()}")
    print(f"{args.records} records, Chinese names of 2-4 characters; medians of {args.runs} runs, "
          "output to /dev/null")
    for i, program in enumerate(programs):
        print(f"  program {i + 1}: {program}")

    rows, notes = [], []
    with tempfile.TemporaryDirectory(prefix="gradebook-encoding-") as work:
        data = {}
        for encoding in ("utf-8", "gbk"):
            data[encoding] = os.path.join(work, f"data-{encoding}.txt")
            write_data(data[encoding], args.records, encoding)
        inputs = {}
        for operation, stdin_bytes in OPERATIONS:
            inputs[operation] = os.path.join(work, f"input-{operation}.txt")
            with open(inputs[operation], "wb") as f:
                f.write(stdin_bytes)
        for case, encoding, locale_name in CASES:
            if not locale_exists(locale_name):
                print(f"case {case}: no locale {locale_name}, left out", file=sys.stderr)
                continue
            env = environment(locale_name)
            checks = []
            for i, program in enumerate(programs):
                codec = LOCALE_CODECS[locale_name]
                wrong, note, unchanged, errors, status = check_listing(
                    program, data[encoding], work, inputs, env, codec, args.records)
                checks.append("yes" if wrong == 0 else "no")
                if wrong:
                    notes.append(f"case {case}, program {i + 1}: {wrong} of {args.records} rows not shown right; {note}")
                if status != 0:
                    notes.append(f"case {case}, program {i + 1}: the listing ended with exit status {status}")
                if not unchanged:
                    notes.append(f"case {case}, program {i + 1}: the listing changed the data file")
                if errors:
                    said = errors.decode(codec, errors="replace").strip().replace("\n", " / ")
                    notes.append(f"case {case}, program {i + 1} said on stderr: {said}")
            for operation, _ in OPERATIONS:
                times = [[] for _ in programs]
                peaks = [[] for _ in programs]
                for run in range(args.runs + 1):  # the first round warms the page cache and is not counted
                    for i, program in enumerate(programs):
                        seconds, peak, _, _, _ = run_once(program, data[encoding], work, inputs[operation], env)
                        if run > 0:
                            times[i].append(seconds)
                            peaks[i].append(peak)
                rows.append((case, encoding, locale_name, operation, [statistics.median(t) for t in times],
                             [spread(t) for t in times], [statistics.median(p) for p in peaks], checks))

    header = f"{'case':<5}{'file':<7}{'locale':<11}{'operation':<10}"
    for i in range(len(programs)):
        header += f"{f'p{i + 1} ms':>10}{'iqr%':>6}{f'p{i + 1} MiB':>9}"
        header += f"{'ratio':>7}{'mem':>7}" if i > 0 else ""
        header += f"{'shown':>7}"
    print()
    print(header)
    for case, encoding, locale_name, operation, times, spreads, peaks, checks in rows:
        line = f"{case:<5}{encoding.upper():<7}{locale_name:<11}{operation:<10}"
        for i in range(len(programs)):
            line += f"{times[i] * 1e3:>10.1f}{spreads[i]:>6.0f}{peaks[i] / 1024:>9.1f}"
            if i > 0:
                line += f"{times[i] / times[0]:>7.2f}{peaks[i] / peaks[0]:>7.3f}"
            line += f"{checks[i]:>7}"
        print(line)
    if notes:
        print("\nNotes (read the times of these cases with care):")
        for note in notes:
            print(f"  {note}")
    print("\niqr%: the middle half of the runs' times, as a share of their median; ratio, mem: the\n"
          "program's median time and peak memory over program 1's; shown: the names of a listing\n"
          "read right in the locale's encoding, every row as the record was written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
