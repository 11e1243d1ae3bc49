#!/usr/bin/env bash
# Stands in for tolva in the tests of the example checks: runs the program
# named by TOLVA_REAL on the project given, then spoils its outputs the way
# TOLVA_CORRUPT names, as a broken program would write them:
#   none           leaves them as they are
#   nan_row        the discharge of the middle hydrograph row reads "nan"
#   nan_peak       the event peak discharge reads "nan"
#   nan_volume     the event "volume of discharge:" reads "nan"
#   nan_balance    the overall mass-balance error reads "-nan"
#   scale_flows    every hydrograph discharge 2 % high
#   scale_summary  the event peak and "volume of discharge:" 2 % high
#   no_snow        every event's "final volume of snow (cu. m):" reads 0.0
set -euo pipefail
source "$(dirname "$0")/../../examples/example_lib.sh"

"$TOLVA_REAL" "$@"
project=$1
folder=$(card_value "$project" output_folder)
hydro=${folder:+$folder/}$(card_value "$project" outlet_hydro)
summary=${folder:+$folder/}$(card_value "$project" summary)

# rewrite FILE AWK_PROGRAM: replaces FILE by the program's output.
rewrite() {
  awk "$summary_awk_functions $2" "$1" >"$1.spoilt"
  mv "$1.spoilt" "$1"
}
# set_value LABEL EXPRESSION: the value of the summary line beginning with
# LABEL becomes EXPRESSION of its value v.
set_value() {
  rewrite "$summary" "
    index(\$0, \"$1\") == 1 { k = value_field(); v = \$k; \$k = $2 }
    { print }"
}

case $TOLVA_CORRUPT in
  none) ;;
  nan_row)
    rows=$(wc -l <"$hydro")
    rewrite "$hydro" "FNR == int(($rows + 1) / 2) { \$2 = \"nan\" } { print }"
    ;;
  nan_peak) set_value "Event peak discharge" '"nan"' ;;
  nan_volume) set_value "volume of discharge:" '"nan"' ;;
  nan_balance) set_value "Overall mass balance error =" '"-nan"' ;;
  scale_flows) rewrite "$hydro" '{ printf "%8.2f %9.3f\n", $1, $2 * 1.02 }' ;;
  scale_summary)
    set_value "Event peak discharge" 'sprintf("%12.4f", v * 1.02)'
    set_value "volume of discharge:" 'sprintf("%16.1f", v * 1.02)'
    ;;
  no_snow) set_value "final volume of snow (cu. m):" 'sprintf("%16.1f", 0)' ;;
  *)
    echo "corrupt_tolva.sh: unknown TOLVA_CORRUPT '$TOLVA_CORRUPT'" >&2
    exit 2
    ;;
esac
