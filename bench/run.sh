#!/usr/bin/env bash
# Runs every benchmark that was built into the given bin directory and prints its figures.
set -u
bin=${1:?usage: bench/run.sh <bin directory>}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for b in "$bin"/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
# Benchmarks that need a display or other processes bring their own driver script.
for s in "$here"/*/run.sh; do
  [ -x "$s" ] || continue
  echo "== $(basename "$(dirname "$s")")"
  "$s" "$bin" || status=1
done
exit $status
