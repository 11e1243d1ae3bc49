#!/usr/bin/env bash
# CTest check of the basic example: check.sh TOLVA EXAMPLE_DIR WORK_DIR.
# Against the reference: every hydrograph value within 0.001 m3/s + 0.5 %,
# the event peak likewise, every summary volume within 0.1 m3 + 0.5 %, the
# mass-balance errors within 0.001 percentage points.
# Physics, from the project's own cards and mask: uniform rain on an
# impervious plane drains at rain x area once the plane is at equilibrium, so
# every hydrograph row of the last third of the rain and the event peak lie
# within 0.5 % of intensity x cells x cell size^2 and no row lies above it by
# more; the rain volume is intensity x duration x area within 0.01 %.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../example_lib.sh"

status=0
bash "$here/../check_example.sh" "$1" "$2" "$3" 0.005 0.001 0.001 0.1 || status=1

project=$2/basic.prj
run=$3/threads_1
hydro=$run/$(card_value "$project" outlet_hydro)
summary=$run/$(card_value "$project" summary)
intensity=$(card_value "$project" rain_intensity)  # mm/h
duration=$(card_value "$project" rain_duration)    # minutes
cell_size=$(card_value "$project" gridsize)        # m
mask=$2/$(card_value "$project" watershed_mask)
# Cells of the watershed: the non-zero values after the map's header lines.
cells=$(awk '$1 ~ /:$/ { next } { for (i = 1; i <= NF; i++) if ($i + 0 != 0) n++ } END { print n + 0 }' "$mask")
for v in "$intensity" "$duration" "$cell_size" "$cells"; do
  if ! is_number "$v"; then
    echo "FAIL: the basic project gives no uniform rain, cell size or mask cells ('$v')" >&2
    exit 1
  fi
done
[ -f "$hydro" ] && [ -f "$summary" ] || exit 1

peak=$(summary_number "$summary" "Event peak discharge (cubic meters per second):") || exit 1
rain=$(summary_number "$summary" "volume of rainfall to overland:") || exit 1
if ! awk -v i="$intensity" -v t="$duration" -v dx="$cell_size" -v n="$cells" -v peak="$peak" \
  -v rain="$rain" -v num="$number_pattern" '
    function fabs(x) { return x < 0 ? -x : x }
    BEGIN {
      area = n * dx * dx                 # m2
      q = i / 1000.0 / 3600.0 * area     # m3/s at equilibrium
      v = q * t * 60.0                   # m3 of rain
    }
    $1 !~ num || $2 !~ num { bad = sprintf("row %d is \"%s\"", FNR, $0); exit 1 }
    $1 + 0 >= t * 2.0 / 3.0 && $1 + 0 <= t {
      plateau++
      if (fabs($2 - q) > 0.005 * q) { bad = sprintf("the row at %s min is %s", $1, $2); exit 1 }
    }
    $2 > 1.005 * q { bad = sprintf("the row at %s min, %s, is above it", $1, $2); exit 1 }
    END {
      if (bad == "" && plateau == 0) bad = "no row falls in the last third of the rain"
      if (bad == "" && fabs(peak - q) > 0.005 * q) bad = sprintf("the event peak is %s", peak)
      if (bad != "") {
        printf "FAIL: basic plateau: rain x area is %.4f m3/s; %s\n", q, bad > "/dev/stderr"; exit 1
      }
      if (fabs(rain - v) > 1e-4 * v) {
        printf "FAIL: basic rain volume is %s m3, intensity x duration x area %.1f m3\n", rain, v > "/dev/stderr"
        exit 1
      }
      printf "ok: basic plateau: %d rows and the peak within 0.5 %% of rain x area %.4f m3/s;", plateau, q
      printf " rain volume %s m3 (intensity x duration x area %.1f m3)\n", rain, v
    }' "$hydro"; then
  status=1
fi
exit $status
