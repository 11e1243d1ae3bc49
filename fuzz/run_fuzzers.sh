#!/usr/bin/env bash
# Runs every fuzz harness built in build-fuzz/ for SECONDS seconds each, JOBS
# at a time, each on a working corpus (build-fuzz/work/<harness>) started
# from its seeds in fuzz/corpus/<harness>. A crash, sanitizer report, leak,
# out-of-memory or input slower than TIMEOUT seconds fails the run; its input
# is left in build-fuzz/work/artifacts/ and the end of its log is printed.
# Usage: fuzz/run_fuzzers.sh SECONDS [JOBS] [TIMEOUT] [harness ...]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-20}
jobs=${2:-4}
timeout=${3:-30}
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
  "$root/build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout="$timeout" \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/${name}-" "$corpus" "$root/fuzz/corpus/$name" \
    >"$work/$name.log" 2>&1
  local rc=$?
  local runs edges
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$')
  edges=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -1 | grep -o '[0-9]*$')
  if [ $rc -ne 0 ]; then
    echo "FAIL: fuzz_$name (exit $rc)"
    tail -40 "$work/$name.log"
    return 1
  fi
  printf '%-16s %10s runs %6s edges\n' "$name" "${runs:-?}" "${edges:-?}"
}
export -f run_one
export root work seconds timeout
export UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1

printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
