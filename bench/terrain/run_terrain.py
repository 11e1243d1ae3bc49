#!/usr/bin/env python3
"""Runs the terrain benchmark: writes the generated 10^6-cell watershed
(make_terrain.py) into a work folder, runs its 24 hours with the given tolva
and prints the wall time, the cell-steps and overland cell-sub-steps per
second, the sub-step counts, and the peak memory with the memory at a
quarter, a half, three quarters and 95 % of the run (flat memory shows as
four equal figures). The program takes its thread count from its
"num_threads" card, not from the environment: with --threads (or
OMP_NUM_THREADS set) the run uses a copy of the project with that card
added.

With --continuous the folder holds the month of continuous simulation
instead (make_terrain.py --continuous): 30 days of hourly weather with snow,
evapotranspiration, Green-Ampt soils with redistribution and the 2-D aquifer,
in 60 s steps; the run's mass-balance lines are read from its summary and
printed after the figures.

Usage: run_terrain.py TOLVA FOLDER [--threads N] [--triad GB/s] [--bytes B]
                      [--continuous [--days N]]
  --threads threads of the run (default: OMP_NUM_THREADS, else one per
            processor, the program's own default)
  --triad   bandwidth of the STREAM-like triad (bench_triad, 24 bytes per
            element): with it the run's memory-bandwidth bound is printed,
            cells x overland sub-steps x B / bandwidth
  --bytes   bytes the ADE scheme moves per cell and sub-step (default 112:
            both sweeps in one pass over rows that have all their faces,
            and the step start, see bench/README.md)
  --chan-bytes  bytes a channel sub-step moves per node (default 300: some
            17 node tables, each read or written about twice); the bound
            adds channel nodes x channel sub-steps x these bytes
  --continuous  the month of continuous simulation
  --days    with --continuous, the days of the month to run (default 30);
            the folder's project is written afresh when it holds another
"""

import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STORM_STEP = 30  # s, the storm's time step
MONTH_STEP = 60  # s, the month's
# Lines of the summary that give a balance's error in percent ("percent" or
# "%", the groundwater block's).
BALANCE = re.compile(r"^\s*(.*?(?:error|balance)[^=:]*?)\s*[=:]\s*(-?[0-9.eE+-]+|-?nan|-?inf)\s*"
                     r"(?:percent|%)", re.IGNORECASE)
# The run totals that close the run's water as printed: what the storages
# held at the start and what came in equals what they hold at the end and
# what went out.
HELD_START = ["Initial volume on surface=", "Initial volume in channels=",
              "Initial volume in soils=", "Initial volume in groundwater="]
HELD_END = ["Final volume on surface=", "Final volume in channels=", "Final volume in soils=",
            "Final volume in groundwater=", "Final volume of snow="]
# The flux across bounds is what the aquifer's fixed-head cells give their
# neighbours. The lateral inflow into the channels is no input: on this
# terrain (no sub-basin models) it is the cells' water reaching the
# streams, which moves between two storages counted here.
CAME_IN = ["Total amount of precip=", "Total overland point sources=",
           "Total channel point sources=", "Total flux of gw across bounds="]
WENT_OUT = ["Total amount of evaporation=", "Total amount of discharge=",
            "Total pumping from groundwater="]


def rss_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def month_days(folder):
    """The days of the month project in the folder, from its first comment."""
    try:
        with open(os.path.join(folder, "month.prj")) as f:
            m = re.search(r"channel links, (\d+) days", f.read())
    except OSError:
        return None
    return int(m.group(1)) if m else None


def balances(folder):
    """The summary's balance lines as (label, value text), in their order."""
    found = []
    try:
        with open(os.path.join(folder, "out", "month.sum"), errors="replace") as f:
            for line in f:
                m = BALANCE.match(line)
                if m:
                    found.append((m.group(1), m.group(2)))
    except OSError:
        pass
    return found


def run_totals(folder):
    """The run totals of the summary by label (the last of each label)."""
    totals = {}
    try:
        with open(os.path.join(folder, "out", "month.sum"), errors="replace") as f:
            for line in f:
                for label in HELD_START + HELD_END + CAME_IN + WENT_OUT:
                    if line.startswith(label):
                        try:
                            totals[label] = float(line[len(label):].split()[0])
                        except (ValueError, IndexError):
                            totals[label] = float("nan")
    except OSError:
        pass
    return totals


def print_closing(totals):
    """The run's water closed from its printed volumes, in m3 and as a share
    of the water that left (evaporation and discharge), which a share of
    the whole stored volume would hide."""
    missing = [k for k in HELD_START + HELD_END + CAME_IN + WENT_OUT if k not in totals]
    if missing:
        print("  run's water: not closed, the summary lacks %s" % ", ".join(missing))
        return
    start = sum(totals[k] for k in HELD_START) + sum(totals[k] for k in CAME_IN)
    end = sum(totals[k] for k in HELD_END) + sum(totals[k] for k in WENT_OUT)
    left = totals["Total amount of evaporation="] + totals["Total amount of discharge="]
    print("  run's water: %.1f m3 held and come in, %.1f m3 held and gone out: %+.1f m3"
          " (%.4f percent of the %.1f m3 evaporated and discharged)"
          % (start, end, end - start, 100.0 * (end - start) / left if left > 0 else 0.0, left))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("tolva")
    p.add_argument("folder")
    p.add_argument("--triad", type=float, default=0.0)
    p.add_argument("--bytes", type=float, default=112.0)
    p.add_argument("--chan-bytes", type=float, default=300.0)
    p.add_argument("--threads", type=int, default=int(os.environ.get("OMP_NUM_THREADS", "0") or 0))
    p.add_argument("--continuous", action="store_true")
    p.add_argument("--days", type=int, default=30)
    a = p.parse_args()
    tolva = os.path.abspath(a.tolva)
    name = "month" if a.continuous else "terrain"
    if a.continuous:
        hours = 24 * a.days
        steps = hours * 3600 // MONTH_STEP
    else:
        hours = 24
        steps = hours * 3600 // STORM_STEP
    if not os.path.exists(os.path.join(a.folder, name + ".prj")) or (
            a.continuous and month_days(a.folder) != a.days):
        make = [sys.executable, os.path.join(HERE, "make_terrain.py"), a.folder]
        if a.continuous:
            make += ["--continuous", "--days", str(a.days)]
        subprocess.run(make, check=True)
    project = name + ".prj"
    if a.threads > 0:
        project = name + "_threads.prj"
        with open(os.path.join(a.folder, name + ".prj")) as f:
            text = f.read()
        with open(os.path.join(a.folder, project), "w") as f:
            f.write(text.rstrip("\n") + "\nnum_threads %d\n" % a.threads)
    env = dict(os.environ, TOLVA_RUN_STATS="1")
    start = time.monotonic()
    proc = subprocess.Popen([tolva, project], cwd=a.folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    samples = []
    while proc.poll() is None:
        r = rss_mib(proc.pid)
        if r is not None:
            samples.append((time.monotonic() - start, r))
        time.sleep(0.5)
    wall = time.monotonic() - start
    err = proc.stderr.read()
    peak = None
    try:
        import resource
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
    except ImportError:
        pass
    m = re.search(r"run statistics: cells (\d+), overland sub-steps (\d+), channel nodes (\d+), "
                  r"channel sub-steps (\d+)", err)
    if proc.returncode != 0 or m is None:
        sys.stderr.write(err)
        sys.exit("terrain: the run failed")
    cells, substeps, nodes, chan_substeps = (int(v) for v in m.groups())
    threads = str(a.threads) if a.threads > 0 else "one per processor"
    form = "continuous month, %d days" % a.days if a.continuous else "24-hour storm"
    print("terrain benchmark (%s): %d cells, %d h in %d steps, threads %s"
          % (form, cells, hours, steps, threads))
    print("  wall time                  %10.1f s" % wall)
    print("  cell-steps per second      %10.3g" % (cells * steps / wall))
    print("  overland sub-steps         %10d  (%.3g cell-sub-steps per second)"
          % (substeps, cells * substeps / wall))
    print("  channel sub-steps          %10d  on %d nodes" % (chan_substeps, nodes))
    if peak is not None:
        print("  peak memory                %10.1f MiB" % peak)
    if samples:
        # The last samples can fall in the program's teardown, when it has
        # freed its arrays: the fourth figure is taken at 95 % of the run.
        quarter = [samples[min(len(samples) - 1, int(k * len(samples)))][1]
                   for k in (0.25, 0.5, 0.75, 0.95)]
        print("  memory at 1/4 1/2 3/4 95%%  %s MiB" % " ".join("%.1f" % q for q in quarter))
    if a.triad > 0.0:
        land = cells * substeps * a.bytes / (a.triad * 1e9)
        river = nodes * chan_substeps * a.chan_bytes / (a.triad * 1e9)
        bound = land + river
        print("  bandwidth bound            %10.1f s  at %g GB/s: overland %.1f s (%g bytes per"
              " cell-sub-step), channel %.1f s (%g bytes per node-sub-step)"
              % (bound, a.triad, land, a.bytes, river, a.chan_bytes))
        print("  wall / bound               %10.2f" % (wall / bound))
    if a.continuous:
        found = balances(a.folder)
        if not found:
            print("  balances: none found in out/month.sum")
        worst = 0.0
        for label, value in found:
            print("  %-60s %s percent" % (label, value))
            try:
                worst = max(worst, abs(float(value)))
            except ValueError:
                worst = float("inf")
        if found:
            print("  largest balance error      %10.6f percent (%s 0.01)"
                  % (worst, "within" if worst <= 0.01 else "NOT within"))
        print_closing(run_totals(a.folder))


if __name__ == "__main__":
    main()
