#!/usr/bin/env bash
# CTest check of the watershed example: check.sh TOLVA EXAMPLE_DIR WORK_DIR.
# Against the reference: every hydrograph value within 0.002 m3/s + 0.5 %,
# the event peak likewise, every summary volume within 0.1 m3 + 0.5 %, the
# mass-balance errors within 0.001 percentage points.
# Physics, from the summary as printed: the rain and the starting storage
# equal infiltration + outflow + the storage left on the surface and in the
# channels, within 0.01 % of the rain, for the event and for the whole run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../example_lib.sh"

status=0
bash "$here/../check_example.sh" "$1" "$2" "$3" 0.005 0.002 0.001 0.1 || status=1

project=$2/watershed.prj
folder=$(card_value "$project" output_folder)
summary=$3/threads_1/${folder:+$folder/}$(card_value "$project" summary)
[ -f "$summary" ] || exit 1

# balance WHAT RAIN INFILTRATION OUTFLOW INITIAL... -- FINAL...: the labels
# of the lines to read; the initial storages count as input, the final as
# output.
balance() {
  local what=$1 rain infil out v side=in stored_in=0 stored_out=0
  rain=$(summary_number "$summary" "$2") || return 1
  infil=$(summary_number "$summary" "$3") || return 1
  out=$(summary_number "$summary" "$4") || return 1
  shift 4
  for label in "$@"; do
    if [ "$label" = "--" ]; then
      side=out
      continue
    fi
    v=$(summary_number "$summary" "$label") || return 1
    if [ $side = in ]; then
      stored_in=$(awk -v a="$stored_in" -v b="$v" 'BEGIN { printf "%.6f", a + b }')
    else
      stored_out=$(awk -v a="$stored_out" -v b="$v" 'BEGIN { printf "%.6f", a + b }')
    fi
  done
  awk -v what="$what" -v p="$rain" -v f="$infil" -v q="$out" -v s0="$stored_in" -v s1="$stored_out" '
    BEGIN {
      d = p + s0 - (f + q + s1)
      if ((d < 0 ? -d : d) > 1e-4 * p || p <= 0) {
        printf "FAIL: %s balance: rain %s + storage %s is not infiltration %s + outflow %s + storage %s\n",
          what, p, s0, f, q, s1 > "/dev/stderr"
        exit 1
      }
      printf "ok: %s balance: rain %s m3 = infiltration %s + outflow %s + storage %s (%+.1f m3)\n",
        what, p, f, q, s1 - s0, d
    }'
}

balance event "volume of rainfall to overland:" "volume of infiltrated water:" \
  "volume of discharge:" "initial volume of overland flow:" "initial volume in channels:" -- \
  "volume remaining on surface:" "final volume in channels (cu. m):" || status=1
balance run "Total amount of precip=" "Total amount of infiltration=" \
  "Total amount of discharge=" "Initial volume on surface=" "Initial volume in channels=" -- \
  "Final volume on surface=" "Final volume in channels=" || status=1
exit $status
