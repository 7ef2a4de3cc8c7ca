#!/usr/bin/env bash
# run.sh <bindir>: starts Clackwise.
# On a desktop (DISPLAY set) it runs there, in the current directory, which
# is where it keeps its settings file Clackwise.ini.
# Without a display it gives a short demonstration on a private virtual
# display: another window, a sample text typed into it at changing speeds
# for about half a minute, the "1 sec" line ticked on, a screenshot of the
# meter's window, and everything it started ended again.
set -euo pipefail

bindir=$(cd "${1:?usage: run.sh <bindir>}" && pwd)
program="$bindir/clackwise"
if [ ! -x "$program" ]; then
  echo "run.sh: $program not found; build it first (make run does)" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

for tool in Xvfb xterm xdotool import; do
  if ! command -v "$tool" >/dev/null; then
    echo "run.sh: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/clackwise-demo.XXXXXX")
shot="$(dirname "$bindir")/clackwise-demo.png"
pids=()
cleanup() {  # the programs first, the display they run on last
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {  # wait_for <seconds> <command...>: until the command succeeds
  local tries=$(($1 * 10))
  shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then return 1; fi
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
if ! wait_for 10 grep -qE '^[0-9]+$' "$work/display"; then
  echo "run.sh: the virtual display did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(cat "$work/display")"
# Up as soon as it answers a client.
if ! wait_for 10 xdotool getmouselocation; then
  echo "run.sh: the virtual display $DISPLAY does not answer" >&2
  exit 1
fi
export QT_QPA_PLATFORM=xcb
# Keep the demonstration off any session bus of the machine it runs on.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

echo "No display: showing Clackwise on the virtual display $DISPLAY"
# The sample window only echoes what is typed into it.
xterm -fa "DejaVu Sans Mono" -fs 10 -geometry 64x14+420+330 -title "Beispieltext" -e cat &
pids+=($!)
# Its own settings: zoom 10, so half a minute fills most of the graph.
printf '[Clackwise]\nZoom=10\n' >"$work/Clackwise.ini"
(cd "$work" && exec "$program") 2>"$work/clackwise.log" &
clackwise=$!
pids+=("$clackwise")

if ! wait_for 20 xdotool search --onlyvisible --name '^Clackwise$' ||
  ! wait_for 20 xdotool search --onlyvisible --name '^Beispieltext$'; then
  echo "run.sh: the windows did not appear:" >&2
  cat "$work/clackwise.log" >&2
  exit 1
fi
window=$(xdotool search --onlyvisible --name '^Clackwise$' | head -n 1)

# Tick "1 sec" as a user would: a click on its box. With no window manager
# the window's client area sits at 155,87 and the box at 12,175 within it.
xdotool mousemove 175 270 click 1
xdotool search --onlyvisible --name '^Beispieltext$' windowfocus --sync

echo "Typing a sample text at changing speeds for about half a minute..."
# xdotool waits half the delay after each press and half after each release.
xdotool type --delay 320 "The quick brown fox jumps over the lazy dog. Pack my box with five "
xdotool type --delay 110 "dozen liquor jugs. How vexingly quick daft zebras jump! Sphinx of black quartz, "
xdotool type --delay 480 "judge my vow. Waltz, bad nymph, for quick jigs vex."
sleep 1.5  # one tick after the last key

import -window "$window" "$shot"
echo "Screenshot of the meter: $shot"

# Closing saves the settings; the highest rates are in them.
kill -TERM "$clackwise"
wait "$clackwise" || true
if [ -f "$work/Clackwise.ini" ]; then
  value() { sed -n "s/^$1=//p" "$work/Clackwise.ini" | tr -d '\r'; }
  echo "Highest rates (chars/min): 1 s $(value Max01), 10 s $(value Max10), 1 min $(value Max60)"
fi
