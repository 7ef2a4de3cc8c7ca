#!/usr/bin/env bash
# list-skipped.sh <build dir>: after ctest, names every GoogleTest case of the
# last run that was skipped, with its reason ("needs root, ..."), since ctest
# counts a program whose cases were skipped as passed and shows nothing.
set -euo pipefail
log="${1:?usage: list-skipped.sh <build dir>}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  / Skipped$/ { reason = ""; getline reason; next }
  /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)/ { print "skipped: " $4 ": " reason; reason = "" }
' "$log" | sort -u
