#!/usr/bin/env bash
# CTest check of the year example: check.sh TOLVA EXAMPLE_DIR WORK_DIR.
# Against the reference: every hydrograph value within 0.002 m3/s + 0.5 %,
# the event peaks likewise, every summary volume within 0.1 m3 + 0.5 %, the
# mass-balance errors within 0.001 percentage points; the hydrographs of 1
# and 4 threads identical.
# Balances, from the lines the summary prints, each within 0.01 %: every
# event's water (what came in and was stored at its start is what went out
# and is stored at its end), the run's water over every store (surface,
# channels, drains, soils, aquifer, snow), the pipe network's water, every
# sediment class on the land and the sand and wash load in the channels, and
# the tracer on the land and in the channels (every event and the run), from
# the land into the channels and in the whole system (the run). No
# correction term counts: not the drains' solver error, not the tracer mass
# "added by the floor at 0".
# Processes, each must do measurable work: snow lies at the end of a storm
# and is gone at the end of the run; the frozen-ground index passes 83 and
# falls back to 0; the well pumps its rate for the whole run; the inlets
# capture runoff; water goes from the aquifer to the streams and from the
# streams to the aquifer; both size classes erode; the tracer decays in the
# streams.
# With TOLVA_EXAMPLE_SHORT=1 in the environment (the sanitizer build, where
# a year takes too long) the run ends on 14 January at 14:00, in the first
# snowstorm: it is compared with reference/short/, the balances are checked
# the same way, and of the processes only those that have worked by then are
# asked for (snow, frost and the well).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../example_lib.sh"

tolva=$1
example=$(cd "$2" && pwd)
work=$3
mkdir -p "$work"
short=${TOLVA_EXAMPLE_SHORT:-0}

run_dir=$example
if [ "$short" = 1 ]; then
  # A copy of the example that ends early, with the short run's reference.
  run_dir=$work/short_example
  rm -rf "$run_dir"
  mkdir -p "$run_dir"
  cp -R "$example"/. "$run_dir"/
  rm -rf "$run_dir/reference" "$run_dir/out"
  cp -R "$example/reference/short" "$run_dir/reference"
  printf 'end_time 2024 1 14 14 0\n' >>"$run_dir/year.prj"
fi

status=0
bash "$here/../check_example.sh" "$tolva" "$run_dir" "$work" 0.005 0.002 0.001 0.1 || status=1

project=$run_dir/year.prj
folder=$(card_value "$project" output_folder)
out=$work/threads_1/${folder:+$folder/}
summary=$out$(card_value "$project" summary)
[ -f "$summary" ] || exit 1

# The run section: the lines after "SIMULATION TOTALS".
run_part=$work/run_totals.txt
awk '/^SIMULATION TOTALS/ { p = 1 } p' "$summary" >"$run_part"
# The groundwater section of the run.
gw_part=$work/run_groundwater.txt
awk '/^GROUNDWATER CALCULATIONS/ { p = 1 } /^SIMULATION TOTALS/ { p = 0 } p' "$summary" >"$gw_part"

# run_number LABEL [FILE]: the first value of LABEL in the run section.
run_number() {
  summary_number "${2:-$run_part}" "$1"
}

# closes WHAT IN OUT BASE: IN and OUT agree within 0.01 % of BASE (> 0).
closes() {
  awk -v what="$1" -v a="$2" -v b="$3" -v p="$4" 'BEGIN {
    d = a - b
    if (!(p > 0) || (d < 0 ? -d : d) > 1e-4 * p) {
      printf "FAIL: %s: %s in, %s out (%+.4f %% of %s)\n", what, a, b,
        (p > 0 ? 100 * d / p : 0), p > "/dev/stderr"; exit 1
    }
    printf "ok: %s: %s in = %s out (%+.6f %%)\n", what, a, b, 100 * d / p
  }'
}

# sum VALUES...: their sum.
sum() {
  awk 'BEGIN { s = 0; for (i = 1; i < ARGC; i++) s += ARGV[i]; printf "%.6f", s }' "$@"
}

# positive WHAT VALUE LEAST: VALUE is at least LEAST.
positive() {
  awk -v what="$1" -v v="$2" -v least="$3" 'BEGIN {
    if (!(v + 0 >= least + 0)) { printf "FAIL: %s: %s, less than %s\n", what, v, least > "/dev/stderr"; exit 1 }
    printf "ok: %s: %s\n", what, v
  }'
}

# --- Every event's water, from its printed volumes.
least_events=$([ "$short" = 1 ] && echo 1 || echo 8)
if ! awk -v num="$number_pattern" -v least="$least_events" "$summary_awk_functions"'
  function value(  k) { k = value_field(); if ($k !~ num) bad_number = 1; return $k + 0 }
  function finish() {
    if (!open) return
    if (!(in_v > 0) || (in_v - out_v < 0 ? out_v - in_v : in_v - out_v) > 1e-4 * in_v || bad_number) {
      printf "FAIL: event %d water: %.1f in, %.1f out\n", n, in_v, out_v > "/dev/stderr"; failed = 1
    } else {
      printf "ok: event %d water: %.1f m3 in = %.1f m3 out (%+.5f %%)\n", n, in_v, out_v, 100 * (in_v - out_v) / in_v
    }
    open = 0
  }
  /SIMULATION SUMMARY- EVENT/ { finish(); n++; open = 1; in_v = 0; out_v = 0; bad_number = 0 }
  /^Mass input \+ original mass:/ { finish() }
  open && /^(initial volume of overland flow|initial volume in channels|initial volume in sub-surface drains|initial liquid-equiv. volume of snow|volume of rainfall to overland|volume of water exfiltrated|volume of gw to chan|volume of stream point sources|volume of lake point sources|volume from overland point sources):/ { in_v += value() }
  open && /^(volume of infiltrated water|volume of direct evaporation|volume of discharge|volume of water from chan to gw|volume of stream point sinks|volume of lake point sinks|volume of lake evaporation|volume of superlink out of model|volume remaining on surface|final volume in channels \(cu. m\)|volume remaining in drains|final volume of snow \(cu. m\)):/ { out_v += value() }
  END {
    if (n < least) { printf "FAIL: %d event blocks, fewer than %d\n", n, least > "/dev/stderr"; exit 1 }
    exit failed
  }' "$summary"; then
  status=1
fi

# --- The run's water over every store.
labels_in=("Initial volume on surface=" "Initial volume in channels=" "Initial volume in soils="
  "Initial volume in groundwater=" "Initial volume in drains=" "Total amount of precip="
  "Total overland point sources=" "Total channel point sources=")
labels_out=("Final volume on surface=" "Final volume in channels=" "Final volume in drains="
  "Final volume in soils=" "Final volume in groundwater=" "Final volume of snow="
  "Total amount of evaporation=" "Total amount of discharge=" "Total pumping from groundwater="
  "Total flux of gw across bounds=" "Volume of subsurface drains out of the model")
values_in=() values_out=()
for l in "${labels_in[@]}"; do values_in+=("$(run_number "$l")") || exit 1; done
for l in "${labels_out[@]}"; do values_out+=("$(run_number "$l")") || exit 1; done
# What the soil passes down beyond the aquifer's recharge leaves the model.
down=$(run_number "Total downward flux from unsaturated zone=") || exit 1
recharge=$(run_number "Total recharge inputs to groundwater=") || exit 1
deep=$(run_number "Leakage to deep aquifer+" "$gw_part") || exit 1
precip=$(run_number "Total amount of precip=") || exit 1
water_in=$(sum "${values_in[@]}")
water_out=$(sum "${values_out[@]}" "$down" "-$recharge" "$deep")
closes "the run's water" "$water_in" "$water_out" "$water_in" || status=1

# --- The pipe network: what the inlets took in is what left it and what it holds.
captured=$(run_number "Volume of overland to subsurface drains") || exit 1
drains_in=$(sum "$captured" "$(run_number "Volume of groundwater to tile drains")" \
  "$(run_number "Initial volume in drains=")")
drains_out=$(sum "$(run_number "Volume of subsurface drains to overland")" \
  "$(run_number "Volume of subsurface drains to channels")" \
  "$(run_number "Volume of subsurface drains out of the model")" \
  "$(run_number "Final volume in drains=")")
if [ "$(awk -v a="$drains_in" -v b="$drains_out" 'BEGIN { print (a == 0 && b == 0) }')" = 1 ]; then
  echo "ok: the pipe network's water: nothing entered it"
else
  closes "the pipe network's water" "$drains_in" "$drains_out" "$drains_in" || status=1
fi

# --- Sediment: every block's overland classes (running totals) and the
# channels' sand and wash load (the event's own, then the run's).
if ! awk -v num="$number_pattern" '
  function fabs(x) { return x < 0 ? -x : x }
  function v(k) { if ($k !~ num) bad = 1; return $k + 0 }
  function check(what, a, b, base) {
    checks++
    if (bad || fabs(a - b) > 1e-4 * base + 1e-8) {
      printf "FAIL: %s: %.8f in, %.8f out\n", what, a, b > "/dev/stderr"; failed = 1
    }
  }
  /^Total sediment [0-9]+ eroded from surface:/ { c = $3; er[c] = -v(NF - 1) }
  /^Total sediment [0-9]+ deposited on surface:/ { c = $3; dep[c] = v(NF - 1) }
  /^Total sediment [0-9]+ remaining in suspension:/ { c = $3; sus[c] = v(NF - 1) }
  /^Total sediment [0-9]+ transported into channels:/ && NF == 7 { c = $3; tc[c] = v(NF - 1) }
  /^Total sediment [0-9]+ put into the superlinks/ { c = $3; sl[c] = v(NF - 1) }
  /^Mass balance error for sediment/ {
    c = $5; blocks[c]++
    e = er[c] < 0 ? -er[c] : er[c]
    check("sediment " c " on the land, block " blocks[c], e, dep[c] + sus[c] + tc[c] + sl[c], e)
  }
  /^Initial volume of sand in channels:/ { s0 = v(NF - 1) }
  /^(Event|Total) sand to chan from overland:/ { s_in = v(NF - 1) }
  /^(Event|Total) sand outlet discharge:/ { s_out = v(NF - 1) }
  /^Final sand in channels:/ {
    s1 = v(NF - 1); sb++
    check("sand in the channels, block " sb, s0 + s_in, s_out + s1, s0 + s_in)
  }
  /^Initial wash load in suspension:/ { w0 = v(NF - 1) }
  /^(Event|Total) wash-load to chan from overland:/ { w_in = v(NF - 1) }
  /^(Event|Total) wash-load outlet discharge:/ { w_out = v(NF - 1) }
  /^Final wash-load remaining in suspension:/ {
    w1 = v(NF - 1); wb++
    check("wash load in the channels, block " wb, w0 + w_in, w_out + w1, w0 + w_in)
    w0 = 0
  }
  END {
    if (checks < 4) { print "FAIL: no sediment balances found" > "/dev/stderr"; exit 1 }
    if (!failed) printf "ok: %d sediment balances close\n", checks
    exit failed
  }' "$summary"; then
  status=1
fi

# --- The tracer: every event's land and channel blocks, then the run's.
if ! awk -v num="$number_pattern" '
  function fabs(x) { return x < 0 ? -x : x }
  function val(  k) { k = NF; if ($k == "percent") k--; if ($k !~ num) bad = 1; return $k + 0 }
  function check(what, a, b) {
    checks++
    if (bad || fabs(a - b) > 1e-4 * (a > b ? a : b) + 0.011) {
      printf "FAIL: tracer %s: %.2f kg in, %.2f kg out\n", what, a, b > "/dev/stderr"; failed = 1
    }
  }
  /Overland Contaminant Transport Summary for/ { part = "land"; n++; a = 0; b = 0 }
  /Channel Contaminant Transport Summary for Tracer/ { part = "chan"; a = 0; b = 0 }
  /Overland Constituent Transport Summary for Constituent/ { part = "runland"; a = 0; b = 0 }
  /Channel Contaminant Transport Summary for Contaminant/ { part = "runchan"; a = 0; b = 0 }
  part == "land" && /^(Initial Dissolved Mass on Overland|Point source mass gain|Exfiltration gain|Precipitation gain|Uptake from soil)/ { a += val() }
  part == "land" && /^(Final Dissolved Mass on Overland|Infiltration|Lateral flow to streams|Decay loss|Lost by drying cells)/ { b += val() }
  part == "land" && /^Dissolved mass balance error/ { check("on the land, event " n, a, b); part = "" }
  part == "chan" && /^(Initial Dissolved Mass in Channels|Mass gain from overland|Point source mass gain|Groundwater net mass gain)/ { a += val() }
  part == "chan" && /^(Final Dissolved Mass in Channels|Outlet mass flux|Mass decay loss|Lost at dry nodes)/ { b += val() }
  part == "chan" && /^Contam mass balance error/ { check("in the channels, event " n, a, b); part = "" }
  part == "runland" && /^(Initial Dissolved mass on ov|Point source mass gain|Exfiltration mass gain|Precipitation mass gain|Uptake from soil)/ { a += val() }
  part == "runland" && /^(Final Dissolved mass on ov|Mass loss to infiltration|Mass loss to stream|Outlet mass flux|Mass decay loss on overland|Mass lost by drying cells)/ { b += val() }
  part == "runland" && /^Contam mass balance error/ { check("on the land, run", a, b); part = "" }
  part == "runchan" && /^(Initial Mass in Channels|Mass gain from overland|Point source mass gain|Groundwater mass gain\/loss)/ { a += val() }
  part == "runchan" && /^(Final Mass in Channels|Outlet mass flux|Mass decay loss|Mass lost at dry nodes)/ { b += val() }
  part == "runchan" && /^Dissolved mass balance error/ { check("in the channels, run", a, b); part = "" }
  # The whole system: what the land gave its channels is what they got.
  part == "runland" && /^Mass loss to stream/ { to_streams = val() }
  part == "runchan" && /^Mass gain from overland/ { from_land = val(); check("from the land into the channels, run", to_streams, from_land) }
  /Contaminant Transport Global Summary for Contaminant/ { part = "global"; a = 0; b = 0 }
  part == "global" && /^(Total initial mass|Point source inputs|Precipitation inputs)/ { a += val() }
  part == "global" && /^(Total final Mass|Total mass out of system|Mass decay loss)/ { b += val() }
  part == "global" && /^Contam mass balance error/ { check("in the whole system, run", a, b); part = "" }
  END {
    if (checks < 4) { print "FAIL: no tracer balances found" > "/dev/stderr"; exit 1 }
    if (!failed) printf "ok: %d tracer balances close\n", checks
    exit failed
  }' "$summary"; then
  status=1
fi
# --- The processes at work.
max_snow=$(awk '/^final volume of snow \(cu. m\):/ { if ($NF > m) m = $NF } END { print m + 0 }' "$summary")
positive "snow lying at the end of a storm (m3)" "$max_snow" 10000 || status=1
cfgi=$(awk 'NR > 1 && $8 > m { m = $8 } END { print m + 0 }' "$out/evap_out")
positive "largest frozen-ground index (frozen above 83)" "$cfgi" 83 || status=1
pumped=$(run_number "Total pumping from groundwater=") || exit 1
positive "water pumped by the well (m3)" "$pumped" 1000 || status=1
# The well pumps its rate for the whole run: from the first hydrograph row,
# at the start, to the last (decimal years of 366 days).
rate=$(awk '$1 == "WELL_TABLE" { t = 1 } t && $1 == "1" { print $(NF - 1); exit }' "$example/tables.cmt")
years=$(awk 'NR == 1 { first = $1 } END { print $1 - first }' "$out/year.otl")
expected=$(awk -v r="$rate" -v y="$years" 'BEGIN { printf "%.2f", r * y * 366 * 86400 }')
awk -v p="$pumped" -v e="$expected" 'BEGIN {
  if ((p - e < 0 ? e - p : p - e) > 0.01 * e) { printf "FAIL: the well pumped %s m3, its rate over the run %s m3\n", p, e > "/dev/stderr"; exit 1 }
  printf "ok: the well pumped %s m3, its rate over the run %s m3\n", p, e }' || status=1
if [ "$short" != 1 ]; then
  positive "runoff captured by the inlets (m3)" "$captured" 10 || status=1
  positive "sediment class 1 eroded (m3)" \
    "$(awk '/^Total sediment 1 eroded from surface:/ { v = $(NF - 1) } END { print (v < 0 ? -v : v) }' "$run_part")" 1 || status=1
  positive "sediment class 2 eroded (m3)" \
    "$(awk '/^Total sediment 2 eroded from surface:/ { v = $(NF - 1) } END { print (v < 0 ? -v : v) }' "$run_part")" 1 || status=1
  positive "snow left at the end of the run is none (m3)" \
    "$(awk -v s="$(run_number "Final volume of snow=")" 'BEGIN { print 1 - s }')" 0 || status=1
  last_cfgi=$(awk 'END { print $8 }' "$out/evap_out")
  positive "the ground thawed (frozen-ground index at the end is 0)" \
    "$(awk -v c="$last_cfgi" 'BEGIN { print -c }')" 0 || status=1
  positive "water from the aquifer to the streams (m3)" \
    "$(run_number "Total flux from gw to river=")" 100 || status=1
  positive "water from the streams to the aquifer (m3)" \
    "$(run_number "Total flux from river to gw=")" 100 || status=1
  positive "tracer decayed in the streams (kg)" \
    "$(awk '/^Channel Contaminant Transport Summary for Contaminant/ { p = 1 } p && /^Mass decay loss/ { print $NF; exit }' "$summary")" 1 || status=1
fi
exit $status
