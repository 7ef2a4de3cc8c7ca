#!/usr/bin/env bash
# install-deps.sh [--list] GROUP...: makes sure the Debian packages of the
# groups are installed. The one place that holds the package lists.
#   run    building and running Clackwise (make run); without a DISPLAY also
#          the private virtual display of the demonstration
#   deb    what building the Debian package adds (make deb)
#   windows what cross-building for Windows adds (make windows)
#   test   what the tests add (make test), the package's among them
#   bench  what the benchmarks add (make bench)
# Installs only what is missing, as root or through a sudo that needs no
# password; anyone else is told which packages are missing and the command
# that installs them, and it exits with code 3 (nothing failed; make run ends
# there). --list prints the packages of the groups instead.
set -euo pipefail

build_run=(
  cmake ninja-build g++ pkg-config make
  # the catalogues of translations, compiled into the program (msgfmt)
  gettext
  qt6-base-dev libgl-dev
  # the typing history
  libsqlite3-dev
  libxcb1-dev libxcb-xinput-dev libxcb-xkb-dev
  libxkbcommon-dev libxkbcommon-x11-dev libx11-dev libx11-xcb-dev
  # the key helper for Wayland sessions
  libevdev-dev libudev-dev libsystemd-dev
  # the window's font (Tahoma) and one to fall back on
  fonts-dejavu-core fonts-wine
)

# make run without a display: the virtual display, the sample window typed
# into, the screenshot.
demo=(xvfb xdotool xterm imagemagick)

# Virtual displays with something to type into and look at, for the tests and
# the benchmarks alike.
virtual_display=(
  xvfb xauth x11-utils x11-xserver-utils x11-xkb-utils xdotool imagemagick xterm
  # tray hosts: XEmbed, and StatusNotifierItem on a private session bus
  trayer dbus dbus-x11 python3 python3-dbus python3-gi libglib2.0-bin
)

# The Debian package: its build flags and dependencies.
deb=(dpkg-dev file)

# The Windows build: the cross-compiler and the .ico made from the PNGs; the
# installer (wixl, and msitools to look into it); and SQLite's amalgamation
# made from Debian's own source package, of the version libsqlite3-dev has
# (apt-get source unpacks with dpkg-dev, the amalgamation is generated with
# tclsh).
windows=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev icoutils wixl msitools libsqlite3-dev dpkg-dev tcl gcc make)

tests=(
  clang clang-format clang-tidy libclang-rt-14-dev libgtest-dev libgmock-dev libxcb-xtest0-dev
  "${virtual_display[@]}"
  # the package tests check the package: lintian, and dpkg on a throw-away root
  "${deb[@]}" lintian fakeroot
  # the key helper's emulated keyboards and its units; unshare and setpriv
  umockdev libumockdev-dev systemd util-linux
  # a stand-in logind on a private system bus for the key helper's session tests
  python3-dbusmock
  # a Wayland session for the tests: headless weston with XWayland
  weston xwayland
  # a window manager for the tests that minimise a window, and for Wine, which
  # otherwise stalls on closing windows; the Windows build and Wine to test it under
  openbox "${windows[@]}" wine wine64
  # the checks of the desktop entry and of the software centres' listing
  # (AppStream); redrawing the icon (ui/resources/render-icons.sh)
  desktop-file-utils appstream librsvg2-bin
  # reading the history files back as a user would; the time zones its
  # tests travel through
  sqlite3 tzdata
)

# The tools Clackwise is measured beside, and profilers.
bench=(
  sqlite3 libbenchmark-dev libxcb-xtest0-dev "${virtual_display[@]}"
  xinput workrave screenkey linux-perf valgrind heaptrack
)

list=false
if [ "${1:-}" = "--list" ]; then
  list=true
  shift
fi
[ $# -gt 0 ] || set -- run test

packages=("${build_run[@]}")
for group in "$@"; do
  case "$group" in
    run) [ -n "${DISPLAY:-}" ] || packages+=("${demo[@]}") ;;
    deb) packages+=("${deb[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    test) packages+=("${tests[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    *)
      echo "install-deps.sh: unknown group '$group' (run, deb, windows, test, bench)" >&2
      exit 2
      ;;
  esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -gt 0 ] || exit 0

install="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  # A user whose sudo needs no password (a CI runner, say) installs through it;
  # nobody is asked for a password, and a machine without sudo is no error.
  if command -v sudo >/dev/null 2>&1 && sudo -n true >/dev/null 2>&1; then
    as_root=(sudo -n)
  fi
fi
if [ "$(id -u)" -ne 0 ] && [ ${#as_root[@]} -eq 0 ]; then
  {
    echo "install-deps.sh: these Debian packages are missing: ${missing[*]}"
    echo "Install them as root (for example after 'su -'), then run make again"
    echo "as yourself, in this folder ($PWD):"
    echo "    $install"
    echo "Nothing has failed: make stops here only because installing packages needs root."
  } >&2
  exit 3
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
