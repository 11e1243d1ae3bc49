#!/usr/bin/env bash
# CTest check of the long-term example: check.sh TOLVA EXAMPLE_DIR WORK_DIR.
# Against the reference: every hydrograph value within 0.002 m3/s + 0.5 %,
# the event peaks likewise, every summary volume within 0.1 m3 + 0.5 %, the
# mass-balance errors within 0.001 percentage points.
# Physics, from the run totals as printed: the season's precipitation, rain
# and snow, is the infiltration, the evaporation of ponded water, the outflow
# and the water left on the surface, in the channels and as snow; the soil
# holds what infiltrated less its evapotranspiration and its drainage; each
# within 0.01 % of the precipitation. Every event's balance closes as printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../example_lib.sh"

status=0
bash "$here/../check_example.sh" "$1" "$2" "$3" 0.005 0.002 0.001 0.1 || status=1

project=$2/longterm.prj
folder=$(card_value "$project" output_folder)
summary=$3/threads_1/${folder:+$folder/}$(card_value "$project" summary)
[ -f "$summary" ] || exit 1

# number LABEL: the run total of LABEL, or a failure.
number() {
  summary_number "$summary" "$1"
}

# closes WHAT IN OUT REFERENCE: IN and OUT agree within 0.01 % of REFERENCE.
closes() {
  awk -v what="$1" -v a="$2" -v b="$3" -v p="$4" 'BEGIN {
    d = a - b
    if ((d < 0 ? -d : d) > 1e-4 * p || p <= 0) {
      printf "FAIL: %s: %s in, %s out\n", what, a, b > "/dev/stderr"; exit 1
    }
    printf "ok: %s: %s m3 in = %s m3 out (%+.2f m3)\n", what, a, b, d
  }'
}

# sum VALUES...: their sum, to the cent.
sum() {
  awk 'BEGIN { s = 0; for (i = 1; i < ARGC; i++) s += ARGV[i]; printf "%.2f", s }' "$@"
}

precip=$(number "Total amount of precip=") || exit 1
infil=$(number "Total amount of infiltration=") || exit 1
et=$(number "Total amount of evaporation=") || exit 1
direct=$(number "Total direct evaporation=") || exit 1
down=$(number "Total downward flux from unsaturated zone=") || exit 1
outflow=$(number "Total amount of discharge=") || exit 1
surf0=$(number "Initial volume on surface=") || exit 1
chan0=$(number "Initial volume in channels=") || exit 1
soil0=$(number "Initial volume in soil over simple soil depth") || exit 1
surf1=$(number "Final volume on surface=") || exit 1
chan1=$(number "Final volume in channels=") || exit 1
soil1=$(number "Final volume in soil over simple soil depth") || exit 1
snow1=$(number "Final volume of snow=") || exit 1

closes "surface water of the season" "$(sum "$precip" "$surf0" "$chan0")" \
  "$(sum "$infil" "$direct" "$outflow" "$surf1" "$chan1" "$snow1")" "$precip" || status=1
soil_et=$(awk -v a="$et" -v b="$direct" 'BEGIN { printf "%.2f", a - b }')
closes "soil water of the season" "$(sum "$soil0" "$infil")" \
  "$(sum "$soil1" "$soil_et" "$down")" "$precip" || status=1

# Every event block: the printed inputs and outputs agree.
if ! awk '
  /^Mass input \+ original mass:/ { a = $(NF - 1) }
  /^Mass output \+ final mass:/ {
    n++; b = $(NF - 1); d = a - b
    if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || (d < 0 ? -d : d) > 1e-4 * a) {
      printf "FAIL: event %d balance: %s in, %s out\n", n, a, b > "/dev/stderr"; bad = 1
    }
  }
  END {
    if (n < 2) { print "FAIL: fewer than two event blocks" > "/dev/stderr"; exit 1 }
    if (!bad) printf "ok: %d event balances close\n", n
    exit bad
  }' "$summary"; then
  status=1
fi
exit $status
