#!/usr/bin/env bash
# install_keyhelper_test.sh <script>: install-keyhelper.sh against stubbed
# systemctl, deb-systemd-helper and cmake, for the socket's mask that a
# removed Debian package leaves, one of the administrator's, and none.
set -uo pipefail

script=$(realpath "${1:?usage: install_keyhelper_test.sh <install-keyhelper.sh>}")
work=$(mktemp -d "${TMPDIR:-/tmp}/clackwise-install-keyhelper.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/stubs" "$work/build/bin"
touch "$work/build/bin/clackwise-keyhelper"
chmod +x "$work/build/bin/clackwise-keyhelper"
# The socket's state: $work/enabled holds what systemctl is-enabled says;
# $work/package-mask is there while the mask is the package's.
cat >"$work/stubs/systemctl" <<STUB
#!/bin/sh
echo "systemctl \$*" >>"$work/log"
case "\$1" in
is-enabled) cat "$work/enabled"; [ "\$(cat "$work/enabled")" != masked ] ;;
esac
STUB
cat >"$work/stubs/deb-systemd-helper" <<STUB
#!/bin/sh
echo "deb-systemd-helper \$*" >>"$work/log"
if [ "\$1" = unmask ] && [ -e "$work/package-mask" ]; then
  rm "$work/package-mask"; echo disabled >"$work/enabled"
fi
STUB
printf '#!/bin/sh\necho "cmake $*" >>"%s/log"\n' "$work" >"$work/stubs/cmake"
printf '#!/bin/sh\n[ "$1 $2" = "group input" ] && echo "input:x:104:"\n' >"$work/stubs/getent"
# Everything the script changes is stubbed, so it runs as root in name only:
# the test needs no root of its own.
printf '#!/bin/sh\n[ "$1" = -u ] && echo 0 || exec /usr/bin/id "$@"\n' >"$work/stubs/id"
chmod +x "$work/stubs/"*

run() {
  : >"$work/log"
  PATH="$work/stubs:$PATH" bash "$script" "$work/build" >"$work/out" 2>&1
}

# Masked by the removed package: lifted, then enabled.
echo masked >"$work/enabled"
touch "$work/package-mask"
run || fail "a package's mask: the script failed: $(cat "$work/out")"
grep -q "enable --now clackwise-keyhelper.socket" "$work/log" ||
  fail "a package's mask: the socket was not enabled"
grep -q "Lifted the mask" "$work/out" || fail "a package's mask: nothing said about it"

# Masked by the administrator: left alone, and the way out is named.
echo masked >"$work/enabled"
rm -f "$work/package-mask"
if run; then fail "an admin's mask: the script succeeded"; fi
grep -q "enable --now" "$work/log" && fail "an admin's mask: the socket was enabled anyway"
grep -q "systemctl unmask clackwise-keyhelper.socket" "$work/out" ||
  fail "an admin's mask: the command to lift it is not named: $(cat "$work/out")"

# Not masked: enabled, nothing unmasked.
echo disabled >"$work/enabled"
run || fail "no mask: the script failed: $(cat "$work/out")"
grep -q "unmask" "$work/log" && fail "no mask: something was unmasked"
grep -q "enable --now clackwise-keyhelper.socket" "$work/log" || fail "no mask: not enabled"

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "install-keyhelper.sh and the socket's mask: all cases pass"
