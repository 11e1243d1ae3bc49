#!/usr/bin/env python3
"""Systematic mutation sweep of an example project.

Every number of every input file of the example (evenly sampled where a file
holds more than --numbers of them) is replaced in turn by -1, 0, 1e308, nan,
inf, 2147483648, a letter and nothing, and lines (likewise sampled) are
truncated, deleted and repeated; each mutated copy runs with the tolva program
given. A run fails the sweep when it crashes, reports a sanitizer error, hangs
past --timeout, or ends with exit status 0 although its outputs hold nan or
inf, a balance error beyond 1 percent, or an "Error" line, unless it printed
a warning the unmutated run did not print (the warning that says why).

usage: mutation_sweep.py TOLVA EXAMPLE_DIR WORK_DIR [--reduced] [--jobs N]
                         [--timeout S] [--numbers N] [--lines N] [--files F,...]
Prints one line per failing mutation and a summary; exit status 1 when any
mutation failed.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

VALUES = ["-1", "0", "1e308", "nan", "inf", "2147483648", "x", ""]
LINE_OPS = ["truncate", "delete", "repeat"]
NUMBER = re.compile(r"(?<![\w.])[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?(?![\w.])")
NOT_FINITE = re.compile(r"(?<![\w.])[-+]?(?:nan|inf|infinity)(?![\w.])", re.IGNORECASE)
BALANCE = re.compile(r"(mass conservation error:|mass balance error[^=]*=)\s*(\S+)\s*percent",
                     re.IGNORECASE)
SANITIZER = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")
MAP_HEADER_LINES = 6


def is_map(name):
    return name.endswith(".asc") or name.endswith(".idx")


def spread(items, limit):
    """At most `limit` items, evenly spread over the list (all when fewer)."""
    if limit <= 0:
        return []
    if len(items) <= limit:
        return list(items)
    step = len(items) / limit
    return [items[int(i * step)] for i in range(limit)]


def mutations(example, files, numbers, lines):
    out = []
    for name in files:
        text = open(os.path.join(example, name), encoding="latin-1").read()
        rows = text.split("\n")
        if is_map(name):
            head = sum(len(r) + 1 for r in rows[:MAP_HEADER_LINES])
            found = [m.span() for m in NUMBER.finditer(text)]
            picks = [s for s in found if s[0] < head] + spread(
                [s for s in found if s[0] >= head], numbers // 10)
            line_picks = list(range(MAP_HEADER_LINES)) + spread(
                list(range(MAP_HEADER_LINES, len(rows))), 3)
        else:
            picks = spread([m.span() for m in NUMBER.finditer(text)], numbers)
            line_picks = spread(list(range(len(rows))), lines)
        for span in picks:
            for v in VALUES:
                out.append((name, "number", span, v))
        for i in line_picks:
            for op in LINE_OPS:
                out.append((name, op, i, None))
    return out


def mutated_text(text, kind, where, value):
    if kind == "number":
        a, b = where
        return text[:a] + value + text[b:]
    rows = text.split("\n")
    if where >= len(rows):
        return text
    if kind == "truncate":
        rows[where] = rows[where][: len(rows[where]) // 2]
    elif kind == "delete":
        del rows[where]
    else:
        rows.insert(where, rows[where])
    return "\n".join(rows)


def read_outputs(folder):
    texts = {}
    for base, _, names in os.walk(folder):
        for n in names:
            if n.endswith((".sum", ".otl")) or n.startswith("depth"):
                p = os.path.join(base, n)
                texts[os.path.relpath(p, folder)] = open(p, encoding="latin-1").read()
    return texts


def warnings_of(console, outputs):
    found = set()
    for text in [console] + list(outputs.values()):
        for line in text.split("\n"):
            if "warning" in line.lower():
                found.add(re.sub(r"[-+]?\d[\d.eE+-]*", "#", line.strip()))
    return found


def run_case(tolva, example, work, case, timeout, baseline_warnings):
    name, kind, where, value = case
    label = f"{name} {kind} {where} {value!r}" if kind == "number" else f"{name} {kind} line {where + 1}"
    folder = os.path.join(work, "case_%d" % os.getpid())
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(example, folder, ignore=shutil.ignore_patterns("out", "reference", "*.py", "*.sh",
                                                                  "*.md"))
    path = os.path.join(folder, name)
    text = open(path, encoding="latin-1").read()
    open(path, "w", encoding="latin-1").write(mutated_text(text, kind, where, value))
    project = [n for n in os.listdir(folder) if n.endswith(".prj")][0]
    env = dict(os.environ, OMP_NUM_THREADS="1", OMP_WAIT_POLICY="PASSIVE",
               ASAN_OPTIONS="detect_leaks=1:exitcode=86", UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87")
    try:
        done = subprocess.run([tolva, project], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return label, "hang or slower than %g s" % timeout, None
    console = (done.stdout + done.stderr).decode("latin-1")
    if done.returncode < 0:
        return label, "crash (signal %d)" % -done.returncode, None
    if SANITIZER.search(console) or done.returncode in (86, 87):
        first = [l for l in console.split("\n") if SANITIZER.search(l)][:1]
        return label, "sanitizer report: " + (first[0] if first else "exit %d" % done.returncode), None
    if done.returncode not in (0, 1):
        return label, "exit status %d" % done.returncode, None
    if done.returncode == 1:
        return label, None, 1
    outputs = read_outputs(folder)
    explained = bool(warnings_of(console, outputs) - baseline_warnings)
    problems = []
    for n, t in outputs.items():
        if NOT_FINITE.search(t):
            problems.append("nan or inf in " + n)
    for n, t in outputs.items():
        for m in BALANCE.finditer(t):
            try:
                v = float(m.group(2))
            except ValueError:
                problems.append("unreadable balance in " + n)
                continue
            if not abs(v) <= 1.0:
                problems.append("balance error %s percent in %s" % (m.group(2), n))
    if re.search(r"^\s*Error", console, re.MULTILINE | re.IGNORECASE):
        problems.append("an Error line and exit status 0")
        explained = False
    if problems and not explained:
        return label, "exit 0 with " + "; ".join(sorted(set(problems))[:3]), 0
    return label, None, ("0 explained" if problems else 0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tolva")
    ap.add_argument("example")
    ap.add_argument("work")
    ap.add_argument("--reduced", action="store_true",
                    help="the project file's numbers and the channel file's header only")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--timeout", type=float, default=120.0)
    ap.add_argument("--numbers", type=int, default=120, help="numbers per file at most")
    ap.add_argument("--lines", type=int, default=60, help="lines per file at most")
    ap.add_argument("--files", default="", help="only these files, comma separated")
    a = ap.parse_args()
    tolva = os.path.abspath(a.tolva)
    example = os.path.abspath(a.example)
    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    files = sorted(n for n in os.listdir(example)
                   if os.path.isfile(os.path.join(example, n)) and not n.endswith((".py", ".sh", ".md")))
    if a.files:
        files = [f for f in files if f in a.files.split(",")]
    cases = []
    if a.reduced:
        cases = [c for c in mutations(example, [f for f in files if f.endswith(".prj")], 1000, 0)]
        chan = [f for f in files if f.endswith(".chn")]
        cases += [c for c in mutations(example, chan, 0, 1000) if c[2] < 12]
    else:
        cases = mutations(example, files, a.numbers, a.lines)

    base_dir = os.path.join(work, "baseline")
    shutil.copytree(example, base_dir, ignore=shutil.ignore_patterns("out", "reference"))
    project = [n for n in os.listdir(base_dir) if n.endswith(".prj")][0]
    base = subprocess.run([tolva, project], cwd=base_dir, capture_output=True,
                          stdin=subprocess.DEVNULL, env=dict(os.environ, OMP_NUM_THREADS="1"))
    if base.returncode != 0:
        print("FAIL: the unmutated example does not run (exit %d)" % base.returncode)
        return 1
    baseline = warnings_of((base.stdout + base.stderr).decode("latin-1"), read_outputs(base_dir))

    failures = []
    statuses = {1: 0, 0: 0, "0 explained": 0}

    with concurrent.futures.ProcessPoolExecutor(max_workers=a.jobs) as pool:
        runs = [pool.submit(run_case, tolva, example, work, c, a.timeout, baseline) for c in cases]
        for done in runs:
            label, problem, status = done.result()
            if problem is None:
                statuses[status] += 1
            else:
                failures.append((label, problem))
                print("FAIL: %s: %s" % (label, problem), flush=True)
    print("mutation sweep: %d mutated runs, %d failed; %d stopped with exit status 1, %d ran to "
          "the end with exit status 0 (%d of them with a warning that explains a nan or a "
          "balance error)" % (len(cases), len(failures), statuses[1],
                              statuses[0] + statuses["0 explained"], statuses["0 explained"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
