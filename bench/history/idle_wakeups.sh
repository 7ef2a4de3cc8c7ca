#!/usr/bin/env bash
# idle_wakeups.sh BIN [SECONDS]: what recording the typing history adds to
# the idle program's wake-ups. Runs bin/clackwise on a private display with
# a tray (tests/support/with-xvfb.sh, trayer), hidden and then shown, each
# with recording off and on, nobody typing, and counts the context switches
# of all its threads over SECONDS (default 20) once it has settled.
set -u
if [ -z "${DISPLAY:-}" ] || [ "${1:-}" != "--on-display" ]; then
  exec "$(dirname "$0")/../../tests/support/with-xvfb.sh" bash "$0" --on-display "$@"
fi
shift
bin=$1
seconds=${2:-20}
trayer --edge bottom --widthtype request >/dev/null 2>&1 &
tray=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
  xwininfo -root -tree 2>/dev/null | grep -q panel && break
  sleep 0.1
done

switches() {
  local total=0 n
  for status in /proc/"$1"/task/*/status; do
    n=$(awk '/ctxt_switches/ {s += $2} END {print s}' "$status" 2>/dev/null)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}

printf 'Idle wake-ups of the program (context switches of all threads per second, %s s each)\n' "$seconds"
for window in hidden shown; do
  for record in off on; do
    dir=$(mktemp -d)
    mkdir -p "$dir/data/clackwise"
    minimized=0
    [ "$window" = hidden ] && minimized=1
    printf '[Clackwise]\nMinimized=%s\n' "$minimized" >"$dir/Clackwise.ini"
    [ "$record" = on ] &&
      printf '[History]\nRecord=1\n' >"$dir/data/clackwise/recording-$(hostname -s).ini"
    (cd "$dir" && XDG_DATA_HOME="$dir/data" exec "$bin/clackwise") 2>/dev/null &
    pid=$!
    sleep 5  # start-up, the first tick, and the timer's sleep when hidden
    before=$(switches "$pid")
    sleep "$seconds"
    after=$(switches "$pid")
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null
    rows=$(sqlite3 "$dir/data/clackwise/history-$(hostname -s).sqlite" 'SELECT count(*) FROM minute' 2>/dev/null || echo "no file")
    awk -v w="$window" -v r="$record" -v b="$before" -v a="$after" -v s="$seconds" -v rows="$rows" \
      'BEGIN { printf "  window %-6s recording %-3s  %6.2f wake-ups/s   minute rows written: %s\n", w, r, (a - b) / s, rows }'
    rm -rf "$dir"
  done
done
kill "$tray" 2>/dev/null
