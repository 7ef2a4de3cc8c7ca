#!/usr/bin/env bash
# demo_test.sh <bindir>: the demonstration of `make run` without a display
# (scripts/run.sh), and its picture: the meter's window alone, its graph
# filled over most of its width, the 1-second line among the lines drawn.
set -uo pipefail

bindir=$(realpath "${1:?usage: demo_test.sh <bindir>}")
run=$(dirname "$0")/../../scripts/run.sh
shot="$(dirname "$bindir")/clackwise-demo.png"
rm -f "$shot"
env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 bash "$run" "$bindir" ||
  { echo "FAIL: run.sh ended with $?" >&2; exit 1; }
[ -f "$shot" ] || { echo "FAIL: no screenshot at $shot" >&2; exit 1; }

size=$(identify -format '%wx%h' "$shot")
failures=0
[ "$size" = "341x233" ] || { echo "FAIL: the picture is $size, not the window's 341x233" >&2; failures=1; }
# The paint box: 329 x 121 at 6,6 of the window. Count the columns with any
# pixel that is not black, and the bright green pixels of the 1-second line.
pixels=$(convert "$shot" -crop 329x121+6+6 +repage txt:- | tail -n +2)
columns=$(awk -F'[,:]' '$0 !~ /#000000/ { seen[$1] = 1 } END { print length(seen) }' <<<"$pixels")
green=$(grep -c '#00FF00' <<<"$pixels")
echo "graph columns drawn: $columns of 329; 1-second line pixels: $green"
[ "$columns" -ge 200 ] || { echo "FAIL: only $columns of 329 columns drawn" >&2; failures=1; }
[ "$green" -gt 0 ] || { echo "FAIL: no 1-second line" >&2; failures=1; }
exit $failures
