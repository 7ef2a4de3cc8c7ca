#!/bin/sh
# Passes when the shared library $1 defines exactly the hook entry points: the
# two of every host and the optional poster.
exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exported" != "InstallKbdHook SetKbdHookPoster UninstallKbdHook " ]; then
  echo "exported: $exported" >&2
  exit 1
fi
