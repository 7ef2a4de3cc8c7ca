#!/bin/sh
# Passes when the shared library $1 defines exactly the two hook entry points.
exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exported" != "InstallKbdHook UninstallKbdHook " ]; then
  echo "exported: $exported" >&2
  exit 1
fi
