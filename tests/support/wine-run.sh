#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM [ARGS...].
# PREFIX is made once (wineboot takes seconds) and then reused by every run of
# the build; parallel runs wait for the one that makes it. The exit code is
# the program's (modulo 256). Without PROGRAM it only makes the prefix and
# says "ready".
set -u
prefix=$1
shift
# No menu entries or file types for what the prefix holds, in anyone's home.
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64

if [ ! -f "$prefix/.clackwise-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.clackwise-ready" ]; then
    rm -rf "$prefix"
    # No display for the set-up: nothing to show, and no window to wait for.
    if ! DISPLAY= "$wine" wineboot -i >"$prefix.log" 2>&1 || ! /usr/lib/wine/wineserver -w; then
      echo "wine-run: cannot make the Wine prefix $prefix:" >&2
      cat "$prefix.log" >&2
      exit 125
    fi
    # Wine's own Tahoma, which its font search does not find here by itself:
    # the window is designed for it.
    cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
      "$prefix/drive_c/windows/Fonts/"
    # Wine links the user's Documents, Desktop and the like to this machine's
    # home folder; a test's files belong in the prefix, never in the home.
    for link in "$prefix"/drive_c/users/*/*; do
      if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
    done
    touch "$prefix/.clackwise-ready"
  fi
  exec 9>&-
fi
if [ $# -eq 0 ]; then
  echo ready
  exit 0
fi
# The tests it runs need no display, and must not reach the developer's desktop.
DISPLAY= exec "$wine" "$@"
