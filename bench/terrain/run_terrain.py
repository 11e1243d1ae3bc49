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

Usage: run_terrain.py TOLVA FOLDER [--threads N] [--triad GB/s] [--bytes B]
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
"""

import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STEPS = 24 * 3600 // 30  # time steps of the run: 24 hours of 30 s


def rss_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("tolva")
    p.add_argument("folder")
    p.add_argument("--triad", type=float, default=0.0)
    p.add_argument("--bytes", type=float, default=112.0)
    p.add_argument("--chan-bytes", type=float, default=300.0)
    p.add_argument("--threads", type=int, default=int(os.environ.get("OMP_NUM_THREADS", "0") or 0))
    a = p.parse_args()
    tolva = os.path.abspath(a.tolva)
    if not os.path.exists(os.path.join(a.folder, "terrain.prj")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_terrain.py"), a.folder],
                       check=True)
    project = "terrain.prj"
    if a.threads > 0:
        project = "terrain_threads.prj"
        with open(os.path.join(a.folder, "terrain.prj")) as f:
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
    print("terrain benchmark: %d cells, 24 h in %d steps, threads %s" % (cells, STEPS, threads))
    print("  wall time                  %10.1f s" % wall)
    print("  cell-steps per second      %10.3g" % (cells * STEPS / wall))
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


if __name__ == "__main__":
    main()
