#!/usr/bin/env bash
# Runs every fuzz harness built in build-fuzz/ for SECONDS seconds each, JOBS
# at a time, each on a working corpus (build-fuzz/work/<harness>) started
# from its seeds in fuzz/corpus/<harness>. A crash, sanitizer report, leak,
# out-of-memory or input slower than TIMEOUT seconds fails the run; its input
# is left in build-fuzz/work/artifacts/ and the end of its log is printed.
# On a busy machine a process can stall for seconds, so the fuzzer itself
# stops only at a hang (TIMEOUT seconds, at least 30); every input it reports
# slower than TIMEOUT is run again alone, and fails the run only when it is
# slow in each of three tries.
# Usage: fuzz/run_fuzzers.sh SECONDS [JOBS] [TIMEOUT] [harness ...]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-20}
jobs=${2:-4}
timeout=${3:-30}
hang=$((timeout > 30 ? timeout : 30))
shift $(($# < 3 ? $# : 3))
work=$root/build-fuzz/work
mkdir -p "$work/artifacts"

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for h in build-fuzz/fuzz/fuzz_*; do
    [ -x "$h" ] && [ -f "$h" ] && harnesses+=("${h##*/fuzz_}")
  done
fi

run_one() {
  local name=$1
  local corpus=$work/$name
  mkdir -p "$corpus"
  # The harnesses work in a folder of their own: every path given is absolute.
  local harness=$root/build-fuzz/fuzz/fuzz_$name
  rm -f "$work/artifacts/${name}-slow-unit-"*
  "$harness" -max_total_time="$seconds" -timeout="$hang" -report_slow_units="$timeout" \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/${name}-" "$corpus" "$root/fuzz/corpus/$name" \
    >"$work/$name.log" 2>&1
  local rc=$?
  local runs edges slowest
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$')
  edges=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -1 | grep -o '[0-9]*$')
  if [ $rc -ne 0 ]; then
    echo "FAIL: fuzz_$name (exit $rc)"
    tail -40 "$work/$name.log"
    return 1
  fi
  # Each input reported slow, timed alone; the fastest of three tries counts.
  slowest=0
  for unit in "$work/artifacts/${name}-slow-unit-"*; do
    [ -f "$unit" ] || continue
    local best=""
    for _ in 1 2 3; do
      local t
      t=$("$harness" "$unit" 2>&1 | grep -o 'Executed .* in [0-9]* ms' | grep -o '[0-9]* ms$' \
        | grep -o '^[0-9]*')
      [ -z "$best" ] || [ "${t:-0}" -lt "$best" ] && best=${t:-0}
    done
    [ "$best" -gt "$slowest" ] && slowest=$best
    if [ "$best" -gt $((timeout * 1000)) ]; then
      echo "FAIL: fuzz_$name: $unit takes $best ms, more than $timeout s"
      return 1
    fi
  done
  printf '%-16s %10s runs %6s edges  slowest input %5s ms\n' "$name" "${runs:-?}" "${edges:-?}" \
    "$slowest"
}
export -f run_one
export root work seconds timeout hang
export UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1

printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
