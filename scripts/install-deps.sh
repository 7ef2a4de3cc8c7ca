#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need, and with
# --bench also what the benchmarks need.
# The one place that holds the package list; safe to run again (installs only what is missing).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config make clang clang-format libclang-rt-14-dev
  qt6-base-dev libgl-dev
  libxcb1-dev libxcb-xinput-dev libxcb-xkb-dev libxcb-xtest0-dev
  libxkbcommon-dev libxkbcommon-x11-dev libx11-dev libx11-xcb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # running under a virtual display, typing into it, looking at it
  xvfb xauth x11-utils x11-xserver-utils x11-xkb-utils xdotool xinput imagemagick xterm
  fonts-dejavu-core fonts-wine
  # tray hosts for the tray tests, and a check of the desktop entry
  trayer dbus dbus-x11 python3 python3-dbus python3-gi libglib2.0-bin desktop-file-utils
  # redrawing the program icon from its SVG (ui/resources/render-icons.sh)
  librsvg2-bin
  # the Debian package (make deb): its build flags and dependencies
  dpkg-dev file
  # checking the package: lintian, and dpkg on a throw-away root when not root
  lintian fakeroot
  # the key helper for Wayland sessions, its emulated keyboards and its units
  libevdev-dev libudev-dev libsystemd-dev umockdev libumockdev-dev systemd util-linux
)

# Only for `make bench`: the tools Clackwise is measured beside, and profilers.
bench_packages=(workrave screenkey linux-perf valgrind heaptrack)
if [ "${1:-}" = "--bench" ]; then
  packages+=("${bench_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
