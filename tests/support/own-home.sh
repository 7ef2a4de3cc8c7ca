#!/usr/bin/env bash
# own-home.sh COMMAND [ARGS...]: runs one test process with a home and XDG
# base folders of its own, fresh and empty, in the temporary folder (TMPDIR),
# and removes them when it ends. What the tools a test starts keep there
# (openbox's log, Wine's menus, D-Bus's address files) never lands in the
# developer's home, and no test reads the developer's settings or history.
# Every test declared with clackwise_test() runs through it; the exit code is
# the command's.
set -u
base=$(mktemp -d "${TMPDIR:-/tmp}/clackwise-home.XXXXXX") || exit 125
cleanup() {
  # A test may leave read-only folders behind.
  chmod -R u+rwX "$base" 2>/dev/null
  rm -rf "$base"
}
trap cleanup EXIT
# The runtime folder is the user's own with mode 0700, as the XDG rules ask
# (the program's single-instance lock trusts no other); so is the base.
mkdir "$base/home" "$base/config" "$base/cache" "$base/data" "$base/state" &&
  mkdir -m 0700 "$base/runtime" || exit 125
export HOME=$base/home XDG_CONFIG_HOME=$base/config XDG_CACHE_HOME=$base/cache \
  XDG_DATA_HOME=$base/data XDG_STATE_HOME=$base/state XDG_RUNTIME_DIR=$base/runtime
"$@"
