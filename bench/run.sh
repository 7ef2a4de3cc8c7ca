#!/usr/bin/env bash
# make bench: every figure measured in one run on this machine, printed as
# tables. Extra arguments go to the driver (see bench/perf/perf.py --help).
set -u
bin=${1:?usage: bench/run.sh <bin directory> [perf.py options]}
here=$(cd "$(dirname "$0")" && pwd)
# The key helper's figures come first, from an emulated keyboard.
if [ -x "$bin/keyhelper_flood" ] && command -v umockdev-wrapper >/dev/null; then
  umockdev-wrapper "$bin/keyhelper_flood" || echo "key helper flood failed"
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
exec python3 "$here/perf/perf.py" "$bin" "${@:2}"
