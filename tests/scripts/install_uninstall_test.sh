#!/usr/bin/env bash
# install_uninstall_test.sh <build dir>: installs the build into a temporary
# prefix, checks that the manifest lists every file and link put there (the
# PATH link and the scalable icon among them), uninstalls it again and checks
# that nothing of it is left.
set -uo pipefail

build=$(realpath "${1:?usage: install_uninstall_test.sh <build dir>}")
prefix=$(mktemp -d "${TMPDIR:-/tmp}/clackwise-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
manifest="$build/install_manifest.txt"
for want in bin/clackwise libexec/clackwise/clackwise libexec/clackwise/libplonqkhlib.so \
  share/applications/clackwise.desktop share/icons/hicolor/scalable/apps/clackwise.svg \
  share/icons/hicolor/16x16/apps/clackwise.png; do
  grep -qx "$prefix/$want" "$manifest" || fail "the manifest lacks $want"
done
[ "$(readlink -f "$prefix/bin/clackwise")" = "$prefix/libexec/clackwise/clackwise" ] ||
  fail "bin/clackwise does not lead to the program"
unlisted=$(comm -23 <(find "$prefix" \( -type f -o -type l \) | sort) <(sort "$manifest"))
[ -z "$unlisted" ] || fail "installed but not in the manifest: $unlisted"

cmake --build "$build" --target uninstall >/dev/null || fail "the uninstall target failed"
left=$(find "$prefix" \( -type f -o -type l \))
[ -z "$left" ] || fail "left behind: $left"
[ ! -e "$prefix/libexec/clackwise" ] || fail "libexec/clackwise is still there"

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "install and uninstall: all cases pass"
