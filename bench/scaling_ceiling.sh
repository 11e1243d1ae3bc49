#!/usr/bin/env bash
# How far N threads can speed a benchmark up on this machine at all: runs
# one benchmark (the first that FILTER selects) alone on one pinned core,
# then N copies of it at once, each on one thread and a core of its own, then
# once on N threads over the same cores, and again alone. The copies share
# nothing but the machine, so their combined rate over the lone rate is the
# speedup the cores, caches and memory allow; the threaded run's speedup over
# the same lone time shows what the program's own parallel loop keeps of it.
# On a shared machine the lone time swings from minute to minute, so both
# speedups are given against each lone run. ROUNDS (2 unless set) repeats
# the whole set.
# Usage: bench/scaling_ceiling.sh BENCHMARK FILTER [N]
set -euo pipefail
bench=$(realpath "$1")
filter=$2
n=${3:-8}
rounds=${ROUNDS:-2}
cores=$(nproc)
if ((n < 1 || n > cores)); then
  echo "N must be 1 to $cores" >&2
  exit 2
fi

# Real time of the first selected benchmark, in the unit it prints.
run_one() {
  local cpus=$1 threads=$2
  OMP_NUM_THREADS=$threads taskset -c "$cpus" "$bench" --benchmark_filter="$filter" 2>/dev/null |
    awk '/real_time/ && !/_(mean|median|stddev|cv)/ { print $2; exit }'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((round = 1; round <= rounds; ++round)); do
  before=$(run_one 0 1)
  for ((c = 0; c < n; ++c)); do
    run_one "$c" 1 >"$work/copy$c" &
  done
  wait
  threaded=$(run_one "0-$((n - 1))" "$n")
  after=$(run_one 0 1)
  cat "$work"/copy* | awk -v n="$n" -v b="$before" -v a="$after" -v t="$threaded" '
    { rate += 1 / $1; times = times " " $1 }
    END {
      if (NR != n || rate == 0 || b == "" || a == "" || t == "") {
        print "a run gave no time (does the filter select a benchmark?)"; exit 1
      }
      printf "alone %s and %s; %d copies at once:%s\n", b, a, n, times
      printf "  copies: %.2f x the lone rate (%.2f against the second lone run)\n", b * rate, a * rate
      printf "  %d threads: %s, %.2f x (%.2f)\n", n, t, b / t, a / t
    }'
done
