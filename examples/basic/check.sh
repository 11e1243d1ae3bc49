#!/usr/bin/env bash
# CTest check of the basic example: check.sh TOLVA EXAMPLE_DIR WORK_DIR.
# Tolerances: every hydrograph value within 0.001 m3/s + 0.5 % of the
# reference; the overall mass-balance error within 0.001 percentage points.
exec bash "$(dirname "$0")/../check_example.sh" "$1" "$2" "$3" 0.005 0.001 0.001
