#!/usr/bin/env bash
# Runs an example's check.sh against corrupt_tolva.sh in place of tolva:
#
#   check_spoilt_output.sh TOLVA EXAMPLE_DIR WORK_DIR MODE [PATTERN...]
#
# With MODE "none" the check must pass. With any other MODE it must fail, and
# its output must hold every PATTERN (extended regular expressions), so that
# the test shows which of the checks caught the spoilt output.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tolva=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
example=$2
work=$3
mode=$4
shift 4

mkdir -p "$work"
status=0
TOLVA_REAL=$tolva TOLVA_CORRUPT=$mode bash "$example/check.sh" "$here/corrupt_tolva.sh" \
  "$example" "$work" >"$work/check.log" 2>&1 || status=$?
cat "$work/check.log"
if [ "$mode" = none ]; then
  [ $status -eq 0 ] || { echo "the check failed on the unspoilt output" >&2; exit 1; }
  exit 0
fi
if [ $status -eq 0 ]; then
  echo "the check passed an output spoilt by $mode" >&2
  exit 1
fi
for pattern in "$@"; do
  if ! grep -Eq -- "$pattern" "$work/check.log"; then
    echo "the check failed, but no line says '$pattern'" >&2
    exit 1
  fi
done
