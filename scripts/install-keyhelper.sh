#!/usr/bin/env bash
# Installs the key helper for Wayland sessions from a build directory and enables
# its socket (run as root). With --remove, stops it and takes it away again.
#   scripts/install-keyhelper.sh [build directory]     (default: build/release)
#   scripts/install-keyhelper.sh --remove [prefix]     (default: /usr/local, as CMake)
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "install-keyhelper.sh: run this as root (su -) or with sudo" >&2
  exit 1
fi
if ! command -v systemctl >/dev/null; then
  echo "install-keyhelper.sh: systemd is missing; see the README's Wayland section to start it by hand" >&2
  exit 1
fi

prefix=${PREFIX:-/usr/local}
units=(clackwise-keyhelper.socket clackwise-keyhelper.service)

if [ "${1:-}" = "--remove" ]; then
  prefix=${2:-$prefix}
  systemctl disable --now clackwise-keyhelper.socket clackwise-keyhelper.service 2>/dev/null || true
  for unit in "${units[@]}"; do rm -f "$prefix/lib/systemd/system/$unit"; done
  rm -f "$prefix/libexec/clackwise/clackwise-keyhelper"
  systemctl daemon-reload
  echo "The key helper is removed."
  exit 0
fi

build=${1:-build/release}
if [ ! -x "$build/bin/clackwise-keyhelper" ]; then
  echo "install-keyhelper.sh: no $build/bin/clackwise-keyhelper; build first (make run, or cmake --build $build)" >&2
  exit 1
fi
if ! getent group input >/dev/null; then
  echo "install-keyhelper.sh: this system has no 'input' group; the daemon could not read keyboards" >&2
  exit 1
fi

# The prefix the build was configured with: the service names the daemon by it.
cmake --install "$build" --component keyhelper
systemctl daemon-reload
# A removed Debian package masks the socket (so that its enabled state is kept
# for a reinstall); that mask is lifted, one of the administrator's is not.
socket=clackwise-keyhelper.socket
if [ "$(systemctl is-enabled "$socket" 2>/dev/null || true)" = masked ]; then
  if command -v deb-systemd-helper >/dev/null; then
    deb-systemd-helper unmask "$socket" >/dev/null 2>&1 || true
    systemctl daemon-reload
  fi
  if [ "$(systemctl is-enabled "$socket" 2>/dev/null || true)" = masked ]; then
    echo "install-keyhelper.sh: $socket is masked, and not by the Clackwise package;" >&2
    echo "  if that is not wanted, lift it with: systemctl unmask $socket" >&2
    echo "  then run this script again" >&2
    exit 1
  fi
  echo "Lifted the mask that removing the Clackwise package had left on $socket."
fi
systemctl enable --now "$socket"
echo "The key helper listens on /run/clackwise-keyhelper/socket; it starts at the first connection."
