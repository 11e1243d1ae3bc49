#!/usr/bin/env bash
# Runs one example project with the built tolva and compares its outlet
# hydrograph and overall mass-balance error with the stored reference.
#
#   check_example.sh TOLVA EXAMPLE_DIR WORK_DIR REL_TOL ABS_TOL BALANCE_TOL
#
# The project (the one *.prj of EXAMPLE_DIR) runs on a copy in WORK_DIR twice,
# with the thread count set to 1 and to 4 by a "num_threads" card appended to
# the copy. Each run must end with status 0; its hydrograph must have the
# reference's shape, and every value v of it must lie within
# ABS_TOL + REL_TOL * |reference value|; its "Overall mass balance error" must
# lie within BALANCE_TOL percentage points of the reference's. The two
# hydrographs must be identical: the thread count may not change the results.
# References: EXAMPLE_DIR/reference/, files named as the project's outputs.
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: $0 TOLVA EXAMPLE_DIR WORK_DIR REL_TOL ABS_TOL BALANCE_TOL" >&2
  exit 2
fi
# The project runs in its own folder: the program and the example by full path.
tolva=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
example=$(cd "$2" && pwd)
work=$3
rel_tol=$4
abs_tol=$5
balance_tol=$6

projects=("$example"/*.prj)
if [ ${#projects[@]} -ne 1 ] || [ ! -f "${projects[0]}" ]; then
  echo "FAIL: $example must hold exactly one project file" >&2
  exit 1
fi
project=$(basename "${projects[0]}")

# Last value of a project card, matched without regard to case.
card_value() {
  awk -v card="$1" 'tolower($1) == card { v = $2 } END { print v }' "$example/$project"
}
hydro=$(card_value outlet_hydro)
summary=$(card_value summary)
out_folder=$(card_value output_folder)
if [ -z "$hydro" ] || [ -z "$summary" ]; then
  echo "FAIL: $project names no outlet_hydro or summary file" >&2
  exit 1
fi
out_prefix=${out_folder:+$out_folder/}

balance_error() {
  awk '/^Overall mass balance error =/ { v = $(NF - 1) } END { print v }' "$1"
}

ref_hydro=$example/reference/$hydro
ref_summary=$example/reference/$summary
for f in "$ref_hydro" "$ref_summary"; do
  if [ ! -f "$f" ]; then
    echo "FAIL: reference file $f is missing" >&2
    exit 1
  fi
done
ref_balance=$(balance_error "$ref_summary")
if [ -z "$ref_balance" ]; then
  echo "FAIL: $ref_summary holds no overall mass-balance line" >&2
  exit 1
fi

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

  if ! awk -v rel="$rel_tol" -v abs_tol="$abs_tol" -v threads="$threads" '
      function fabs(x) { return x < 0 ? -x : x }
      FNR == NR { n_ref++; ref_nf[n_ref] = NF; for (i = 1; i <= NF; i++) ref[n_ref, i] = $i; next }
      {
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
      }' "$ref_hydro" "$got_hydro"; then
    return 1
  fi

  local balance
  balance=$(balance_error "$got_summary")
  if [ -z "$balance" ] ||
    ! awk -v a="$balance" -v b="$ref_balance" -v tol="$balance_tol" \
      'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= tol) }'; then
    echo "FAIL: overall mass balance error with $threads thread(s) is '$balance' percent," \
      "the reference $ref_balance (tolerance $balance_tol)" >&2
    return 1
  fi
  echo "ok: $project with $threads thread(s): hydrograph within $rel_tol relative +" \
    "$abs_tol, mass balance error $balance percent (reference $ref_balance)"
}

run_once 1 || status=1
run_once 4 || status=1
if [ $status -eq 0 ] &&
  ! cmp -s "$work/threads_1/$out_prefix$hydro" "$work/threads_4/$out_prefix$hydro"; then
  echo "FAIL: the hydrographs of 1 and 4 threads differ" >&2
  status=1
fi
exit $status
