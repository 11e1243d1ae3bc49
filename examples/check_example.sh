#!/usr/bin/env bash
# Runs one example project with the built tolva and compares its outlet
# hydrograph and its summary (the event peak, every volume and the mass
# balances) with the stored reference.
#
#   check_example.sh TOLVA EXAMPLE_DIR WORK_DIR REL_TOL ABS_TOL BALANCE_TOL VOLUME_TOL
#
# The project (the one *.prj of EXAMPLE_DIR) runs on a copy in WORK_DIR twice,
# with the thread count set to 1 and to 4 by a "num_threads" card appended to
# the copy (WORK_DIR/threads_1 and WORK_DIR/threads_4 keep the runs). Each run
# must end with status 0. Every field of its hydrograph and every value of the
# compared summary lines must be a number. The hydrograph must have the
# reference's shape, and every value v of it must lie within
# ABS_TOL + REL_TOL * |reference value|. The summary must hold the reference's
# value lines, label for label and in order: the event peak within
# ABS_TOL + REL_TOL * |reference|, every volume within
# VOLUME_TOL + REL_TOL * |reference| (m3), every mass-balance error within
# BALANCE_TOL percentage points. The two hydrographs must be identical: the
# thread count may not change the results.
# References: EXAMPLE_DIR/reference/, files named as the project's outputs.
set -euo pipefail
source "$(dirname "$0")/example_lib.sh"

if [ $# -ne 7 ]; then
  echo "usage: $0 TOLVA EXAMPLE_DIR WORK_DIR REL_TOL ABS_TOL BALANCE_TOL VOLUME_TOL" >&2
  exit 2
fi
# The project runs in its own folder: the program and the example by full path.
tolva=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
example=$(cd "$2" && pwd)
work=$3
rel_tol=$4
abs_tol=$5
balance_tol=$6
volume_tol=$7

projects=("$example"/*.prj)
if [ ${#projects[@]} -ne 1 ] || [ ! -f "${projects[0]}" ]; then
  echo "FAIL: $example must hold exactly one project file" >&2
  exit 1
fi
project=$(basename "${projects[0]}")

hydro=$(card_value "$example/$project" outlet_hydro)
summary=$(card_value "$example/$project" summary)
out_folder=$(card_value "$example/$project" output_folder)
if [ -z "$hydro" ] || [ -z "$summary" ]; then
  echo "FAIL: $project names no outlet_hydro or summary file" >&2
  exit 1
fi
out_prefix=${out_folder:+$out_folder/}

ref_hydro=$example/reference/$hydro
ref_summary=$example/reference/$summary
for f in "$ref_hydro" "$ref_summary"; do
  if [ ! -f "$f" ]; then
    echo "FAIL: reference file $f is missing" >&2
    exit 1
  fi
done
if ! ref_balance=$(summary_number "$ref_summary" "Overall mass balance error ="); then
  echo "FAIL: $ref_summary holds no overall mass-balance line with a number" >&2
  exit 1
fi

# compare_hydrograph REF GOT THREADS: same shape, every field a number, every
# value within ABS_TOL + REL_TOL * |reference|.
compare_hydrograph() {
  awk -v rel="$rel_tol" -v abs_tol="$abs_tol" -v threads="$3" -v num="$number_pattern" '
    function fabs(x) { return x < 0 ? -x : x }
    function numbers(what,  i) {
      for (i = 1; i <= NF; i++)
        if ($i !~ num) { bad = sprintf("%s line %d column %d is \"%s\", not a number", what, FNR, i, $i); return 0 }
      return 1
    }
    FILENAME == ARGV[1] {
      if (!numbers("reference")) exit 1
      n_ref++; ref_nf[n_ref] = NF; for (i = 1; i <= NF; i++) ref[n_ref, i] = $i; next
    }
    {
      if (!numbers("output")) exit 1
      n++
      if (n > n_ref) { bad = "more lines than the reference"; exit 1 }
      if (NF != ref_nf[n]) { bad = sprintf("line %d has %d columns, the reference %d", n, NF, ref_nf[n]); exit 1 }
      for (i = 1; i <= NF; i++) {
        r = ref[n, i] + 0
        if (fabs($i - r) > abs_tol + rel * fabs(r)) {
          bad = sprintf("line %d column %d is %s, the reference %s", n, i, $i, ref[n, i]); exit 1
        }
      }
    }
    END {
      if (bad == "" && n != n_ref) bad = sprintf("%d lines, the reference %d", n, n_ref)
      if (bad != "") { printf "FAIL: hydrograph with %d thread(s): %s\n", threads, bad > "/dev/stderr"; exit 1 }
    }' "$1" "$2"
}

# compare_summary REF GOT THREADS: the value lines of the summary (the event
# peak, the volumes, the mass inputs and outputs and the balance errors of the
# event and the run) must stand in both files with the same labels in the
# same order, every value a number within its tolerance. Prints the number of
# lines compared.
compare_summary() {
  awk -v rel="$rel_tol" -v abs_tol="$abs_tol" -v vol_tol="$volume_tol" -v bal_tol="$balance_tol" \
    -v threads="$3" -v num="$number_pattern" "$summary_awk_functions"'
    function fabs(x) { return x < 0 ? -x : x }
    /^(Event peak discharge|initial volume|initial liquid|volume |Volume |final volume|net volume|lateral flow|Mass input|Mass output|mass conservation error|mass cleanup error|Initial volume|Final volume|Total |Mass balance error |Overall mass balance error)/ {
      k = value_field(); label = line_label(k); v = $k
      if (v !~ num) { bad = sprintf("%s: \"%s\" is \"%s\", not a number", FILENAME, label, v); exit 1 }
      if (FILENAME == ARGV[1]) { n_ref++; ref_label[n_ref] = label; ref_value[n_ref] = v; next }
      n++
      if (n > n_ref || label != ref_label[n]) {
        bad = sprintf("value line %d is \"%s\", the reference \"%s\"", n, label, ref_label[n]); exit 1
      }
      r = ref_value[n] + 0
      if (label ~ /error/) tol = bal_tol
      else if (label ~ /^Event peak/) tol = abs_tol + rel * fabs(r)
      else tol = vol_tol + rel * fabs(r)
      if (fabs(v - r) > tol) {
        bad = sprintf("\"%s\" is %s, the reference %s (tolerance %g)", label, v, ref_value[n], tol); exit 1
      }
    }
    END {
      if (bad == "" && n != n_ref) bad = sprintf("%d value lines, the reference %d", n, n_ref)
      if (bad != "") { printf "FAIL: summary with %d thread(s): %s\n", threads, bad > "/dev/stderr"; exit 1 }
      print n
    }' "$1" "$2"
}

status=0
run_once() {
  local threads=$1
  local dir=$work/threads_$threads
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -R "$example"/. "$dir"/
  # Nothing of an earlier run may stand in for this run's outputs.
  rm -rf "$dir/reference" "$dir/$out_prefix$hydro" "$dir/$out_prefix$summary"
  [ -n "$out_folder" ] && rm -rf "${dir:?}/$out_folder"
  printf 'num_threads %d\n' "$threads" >>"$dir/$project"

  if ! (cd "$dir" && "$tolva" "$project" >run.log 2>&1); then
    echo "FAIL: $project with $threads thread(s) ended with an error; see $dir/run.log" >&2
    tail -n 20 "$dir/run.log" >&2
    return 1
  fi
  local got_hydro=$dir/$out_prefix$hydro
  local got_summary=$dir/$out_prefix$summary
  for f in "$got_hydro" "$got_summary"; do
    if [ ! -f "$f" ]; then
      echo "FAIL: $project with $threads thread(s) wrote no $f" >&2
      return 1
    fi
  done

  compare_hydrograph "$ref_hydro" "$got_hydro" "$threads" || return 1
  local lines balance
  lines=$(compare_summary "$ref_summary" "$got_summary" "$threads") || return 1
  balance=$(summary_number "$got_summary" "Overall mass balance error =") || return 1
  echo "ok: $project with $threads thread(s): hydrograph within $rel_tol relative +" \
    "$abs_tol, $lines summary values within their tolerances, mass balance error" \
    "$balance percent (reference $ref_balance)"
}

run_once 1 || status=1
run_once 4 || status=1
if [ $status -eq 0 ] &&
  ! cmp -s "$work/threads_1/$out_prefix$hydro" "$work/threads_4/$out_prefix$hydro"; then
  echo "FAIL: the hydrographs of 1 and 4 threads differ" >&2
  status=1
fi
exit $status
