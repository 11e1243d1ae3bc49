# Helpers of the example checks, sourced by check_example.sh and by each
# example's check.sh: project cards, number tests and summary values.
#
# awk on this machine takes "nan" and "inf" for numbers and compares nan as
# within every tolerance, so every value read from an output is first tested
# as text with is_number (or, inside awk, with the same pattern).

# An unsigned or signed decimal number, with an optional exponent.
number_pattern='^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$'

# is_number TEXT: true when TEXT is a finite decimal number.
is_number() {
  [[ $1 =~ $number_pattern ]]
}

# card_value PROJECT CARD: the last value of a project card, the card matched
# without regard to case; empty when the card is absent.
card_value() {
  awk -v card="$2" 'tolower($1) == card { v = $2 } END { print v }' "$1"
}

# awk functions shared by the summary readers: value_field() is the field
# number of a line's value (the last field, or the one before a trailing
# unit), line_label() the text before it with its blanks made single.
summary_awk_functions='
function value_field(  n) {
  n = NF
  if ($n == "m3" || $n == "percent" || $n == "%") n--
  return n
}
function line_label(n,  i, s) {
  s = ""
  for (i = 1; i < n; i++) s = s (i > 1 ? " " : "") $i
  return s
}'

# summary_value FILE LABEL: the value of the first summary line that begins
# with LABEL (the line text itself, as written), empty when there is none.
summary_value() {
  awk -v label="$2" "$summary_awk_functions"'
    index($0, label) == 1 { print $(value_field()); exit }' "$1"
}

# summary_number FILE LABEL: as summary_value, but prints a failure and
# returns 1 when the line is missing or its value is not a number.
summary_number() {
  local v
  v=$(summary_value "$1" "$2")
  if ! is_number "$v"; then
    echo "FAIL: $1: the line '$2' has the value '$v', not a number" >&2
    return 1
  fi
  printf '%s\n' "$v"
}
