#!/usr/bin/env bash
# install_uninstall_test.sh <build dir>: installs the build into a user's
# prefix in a temporary folder, checks that the manifest lists every file and
# link put there (the PATH link and the scalable icon among them) and that no
# systemd unit went there, uninstalls it again and checks that nothing of it
# is left: no file, no folder it made, and every folder that was there before.
# Then the same under DESTDIR with the system prefix /usr/local, where the
# key helper's units are installed.
set -uo pipefail

build=$(realpath "${1:?usage: install_uninstall_test.sh <build dir>}")
root=$(mktemp -d "${TMPDIR:-/tmp}/clackwise-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
manifest="$build/install_manifest.txt"

# A user's ~/.local that already holds another program's desktop entry and an
# empty manual folder.
prefix=$root/home/.local
mkdir -p "$prefix/share/applications" "$prefix/share/man"
touch "$prefix/share/applications/other.desktop"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for want in bin/clackwise libexec/clackwise/clackwise libexec/clackwise/libplonqkhlib.so \
  share/applications/clackwise.desktop share/icons/hicolor/scalable/apps/clackwise.svg \
  share/icons/hicolor/16x16/apps/clackwise.png; do
  grep -qx "$prefix/$want" "$manifest" || fail "the manifest lacks $want"
done
[ "$(readlink -f "$prefix/bin/clackwise")" = "$prefix/libexec/clackwise/clackwise" ] ||
  fail "bin/clackwise does not lead to the program"
unlisted=$(comm -23 <(find "$prefix" \( -type f -o -type l \) ! -name other.desktop | sort) \
  <(sort "$manifest"))
[ -z "$unlisted" ] || fail "installed but not in the manifest: $unlisted"
[ ! -e "$prefix/lib/systemd" ] || fail "system units went into a user's prefix"

cmake --build "$build" --target uninstall >/dev/null || fail "the uninstall target failed"
left=$(cd "$root" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./home ./home/.local ./home/.local/share ./home/.local/share/applications ./home/.local/share/applications/other.desktop ./home/.local/share/man " ] ||
  fail "after the uninstall, not what was there before: $left"

# The system prefix, staged.
stage=$root/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null || fail "the staged install failed"
for unit in clackwise-keyhelper.service clackwise-keyhelper.socket; do
  [ -f "$stage/usr/local/lib/systemd/system/$unit" ] || fail "$unit is not installed under /usr/local"
  grep -qx "/usr/local/lib/systemd/system/$unit" "$manifest" || fail "the manifest lacks $unit"
done
DESTDIR=$stage cmake --build "$build" --target uninstall >/dev/null || fail "the staged uninstall failed"
[ ! -e "$stage/usr" ] || fail "left behind: $(find "$stage/usr" | tr '\n' ' ')"

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "install and uninstall: all cases pass"
