#!/usr/bin/env bash
# make bench: every figure measured in one run on this machine, printed as
# tables. Extra arguments go to the driver (see bench/perf/perf.py --help).
set -u
bin=${1:?usage: bench/run.sh <bin directory> [perf.py options]}
here=$(cd "$(dirname "$0")" && pwd)
# The key helper's figures come first, from an emulated keyboard.
if [ -x "$bin/keyhelper_flood" ] && command -v umockdev-wrapper >/dev/null; then
  umockdev-wrapper "$bin/keyhelper_flood" || echo "key helper flood failed"
  # Their floor: a bare evdev reader on the same emulated keyboard, and on a pipe.
  if [ -x "$bin/keyhelper_floor" ]; then
    umockdev-wrapper "$bin/keyhelper_floor" || echo "key helper floor failed"
  fi
  # Honest floors without umockdev: a typed replay through pipes into the
  # daemon (with the hook library as its client) and into evdev readers that
  # do and do not hold.
  if [ -x "$bin/keyhelper_replay" ]; then
    "$here/../tests/support/with-xvfb.sh" "$bin/keyhelper_replay" 2>/dev/null ||
      echo "key helper replay failed"
  fi
  # The same keyboard read by the hook library as in a Wayland session.
  "$here/../tests/support/with-xvfb.sh" umockdev-wrapper "$bin/keyhelper_flood" --with-library ||
    echo "key helper flood with the hook library failed"
  # Keys and SIGTERM while another user floods the socket with connections (as root).
  umockdev-wrapper "$bin/keyhelper_connect_flood" 2>/dev/null || echo "key helper connect flood failed"
  echo
fi
# What the helper's batch tick does to the rates.
if [ -x "$bin/keyhelper_tick_rate" ]; then
  "$bin/keyhelper_tick_rate" || echo "key helper tick rate failed"
  echo
fi
# The history window on ten years of synthetic history (made once, then kept
# in the bench build), with Qt here and, when the Windows build is there,
# with GDI under Wine.
if [ -x "$bin/history_window_bench" ]; then
  history=$(realpath -m "$bin/../history-10y")
  "$bin/history_window_bench" "$history" 2> >(grep -v "raise()\|XDG_RUNTIME_DIR" >&2) ||
    echo "history window bench failed"
  windows=$here/../build/windows
  if [ -f "$windows/bin/history_window_bench.exe" ]; then
    echo "under Wine:"
    "$here/../tests/support/wine-run.sh" "$(realpath "$windows")/wine-prefix" \
      "$windows/bin/history_window_bench.exe" "Z:$history" || echo "history window bench under Wine failed"
  fi
  echo
fi
# The typing history: recording and reading costs, then what recording adds
# to the idle program's wake-ups.
if [ -x "$bin/history_bench" ]; then
  "$bin/history_bench" || echo "history bench failed"
  bash "$here/history/idle_wakeups.sh" "$bin" || echo "history idle wake-ups failed"
  echo
fi
exec python3 "$here/perf/perf.py" "$bin" "${@:2}"
