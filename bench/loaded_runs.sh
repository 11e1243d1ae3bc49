#!/usr/bin/env bash
# Runs two projects on the default thread count and on one thread while four
# other processes keep four cores busy: a 101 x 101 plane under rain (made
# here) and the main example, examples/watershed. The script starts the four
# busy processes itself and stops them, by their process ids, when it ends.
# For each project and thread count it prints the best and the median wall
# time of RUNS runs (7 unless set), interleaved, and the machine's load
# average; runs of under a second on a loaded machine swing by a quarter, so
# three are too few for the median to mean much.
# Usage: bench/loaded_runs.sh TOLVA [WORK_FOLDER]
set -euo pipefail
tolva=$(realpath "$1")
work=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}
mkdir -p "$work"

# The 101 x 101 plane: 10 m cells falling 1 % towards the south-east corner,
# an hour of 20 mm/h and an hour of recession in 10 s steps.
plane="$work/plane101"
mkdir -p "$plane"
awk -v n=101 'BEGIN {
  h = "north: 1010\nsouth: 0\neast: 1010\nwest: 0\nrows: 101\ncols: 101"
  print h > "mask.asc"; print h > "elev.asc"
  for (r = 1; r <= n; r++) {
    m = ""; e = ""
    for (c = 1; c <= n; c++) {
      m = m (c > 1 ? " " : "") 1
      e = e (c > 1 ? " " : "") sprintf("%.2f", 0.1 * ((n - r) + (n - c)) + 100)
    }
    print m > "mask.asc"; print e > "elev.asc"
  }
}' </dev/null
mv mask.asc elev.asc "$plane/"
cat > "$plane/plane.prj" <<'PRJ'
TOLVAPROJECT
watershed_mask mask.asc
elevation elev.asc
summary plane.sum
outlet_hydro plane.otl
gridsize 10
rows 101
cols 101
outrow 101
outcol 101
outslope 0.01
manning_n 0.05
timestep 10
tot_time 120
hyd_freq 5
start_date 2000 3 1
start_time 12 0
precip_unif
rain_intensity 20
rain_duration 60
quiet
PRJ
rm -rf "$work/watershed"
cp -r "$here/examples/watershed" "$work/watershed"

busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_busy EXIT
for k in 1 2 3 4; do
  (while :; do :; done) &
  busy+=($!)
done

# Wall time of one run, s. The program takes its thread count from the
# "num_threads" card (one per processor without it), so a run on N threads
# reads a copy of the project with that card added.
run_once() {
  local dir=$1 prj=$2 threads=$3
  local start end
  if [ "$threads" != default ]; then
    local copy="${prj%.prj}_threads$threads.prj"
    { cat "$dir/$prj"; echo "num_threads $threads"; } >"$dir/$copy"
    prj=$copy
  fi
  start=$(date +%s.%N)
  (cd "$dir" && env -u OMP_NUM_THREADS "$tolva" "$prj" >/dev/null)
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

report() {
  local name=$1 dir=$2 prj=$3
  local d=() o=()
  for ((k = 0; k < runs; k++)); do
    d+=("$(run_once "$dir" "$prj" default)")
    o+=("$(run_once "$dir" "$prj" 1)")
  done
  local ds os
  ds=$(printf '%s\n' "${d[@]}" | sort -g | tr '\n' ' ')
  os=$(printf '%s\n' "${o[@]}" | sort -g | tr '\n' ' ')
  # shellcheck disable=SC2086
  set -- $ds
  local dbest=$1
  shift $((runs / 2))
  local dmed=$1
  # shellcheck disable=SC2086
  set -- $os
  local obest=$1
  shift $((runs / 2))
  local omed=$1
  printf '%-10s default threads: best %6.2f s, median %6.2f s | one thread: best %6.2f s, median %6.2f s\n' \
    "$name" "$dbest" "$dmed" "$obest" "$omed"
}

echo "four busy processes: ${busy[*]}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
report plane101 "$plane" plane.prj
report watershed "$work/watershed" watershed.prj
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
