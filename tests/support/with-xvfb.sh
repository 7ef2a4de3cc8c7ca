#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server of its own, and
# stops the server (and everything the command left in its group) afterwards.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xpid=$!
for _ in $(seq 200); do
  grep -qE '^[0-9]+$' "$dir/display" 2>/dev/null && break
  sleep 0.05 # between two looks for the display's number
done
if ! grep -qE '^[0-9]+$' "$dir/display"; then
  echo "with-xvfb: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2
  kill "$xpid" 2>/dev/null; rm -rf "$dir"; exit 1
fi
export DISPLAY=":$(cat "$dir/display")"
export QT_QPA_PLATFORM=xcb
"$@"
rc=$?
kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null
rm -rf "$dir"
exit $rc
