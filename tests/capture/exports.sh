#!/bin/sh
# Passes when the shared library $1 defines exactly the hook entry points: the
# two of every host, and the optional coverage and posters (untimed and timed).
exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exported" != "GetKbdHookCoverage InstallKbdHook SetKbdHookPoster SetKbdHookTimedPoster UninstallKbdHook " ]; then
  echo "exported: $exported" >&2
  exit 1
fi
