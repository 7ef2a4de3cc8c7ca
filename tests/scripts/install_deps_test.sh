#!/usr/bin/env bash
# install_deps_test.sh <script>: the package script against a stubbed package
# manager (dpkg-query, apt-get, id and sudo on the PATH in a temporary folder),
# as root and as an ordinary user, with packages missing and with none.
set -uo pipefail

script=$(realpath "${1:?usage: install_deps_test.sh <install-deps.sh>}")
stubs=$(mktemp -d "${TMPDIR:-/tmp}/clackwise-deps.XXXXXX")
trap 'rm -rf "$stubs"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# dpkg-query knows as installed what $stubs/installed lists ("*": everything).
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for p; do :; done
if grep -qx -e "$p" -e '\*' "$STUB_DIR/installed" 2>/dev/null; then
  printf 'install ok installed'
  exit 0
fi
echo "dpkg-query: no packages found matching $p" >&2
exit 1
STUB
printf '#!/bin/sh\necho "apt-get $*" >>"$STUB_DIR/calls"\n' >"$stubs/apt-get"
# sudo asks for a password unless STUB_SUDO=nopassword; its check of that
# ("sudo -n true") is not a call worth noting.
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
[ "$*" = "-n true" ] || echo "sudo $*" >>"$STUB_DIR/calls"
if [ "${STUB_SUDO:-password}" != nopassword ]; then
  echo "sudo: a password is required" >&2
  exit 1
fi
shift
exec "$@"
STUB
printf '#!/bin/sh\necho "${STUB_UID:-0}"\n' >"$stubs/id"
chmod +x "$stubs"/*

# run_script <uid> <installed...> -- <args...>: runs it; output in $stubs/out.
run_script() {
  local uid=$1
  shift
  : >"$stubs/installed"
  : >"$stubs/calls"
  while [ "$1" != "--" ]; do
    echo "$1" >>"$stubs/installed"
    shift
  done
  shift
  STUB_DIR=$stubs STUB_UID=$uid STUB_SUDO=${STUB_SUDO:-password} PATH="$stubs:$PATH" \
    bash "$script" "$@" >"$stubs/out" 2>&1
}

listed() { DISPLAY=${2-} bash "$script" --list $1; }

# The lists: running needs no test or benchmark tool; the demo without a
# display adds only what it uses; the tests and benchmarks add their own.
run_with_display=$(listed run :0)
for p in clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev \
  trayer python3-dbus xvfb xdotool xterm imagemagick workrave; do
  grep -qx "$p" <<<"$run_with_display" && fail "make run on a desktop installs $p"
done
grep -qx qt6-base-dev <<<"$run_with_display" || fail "make run lacks qt6-base-dev"
demo=$(comm -13 <(sort <<<"$run_with_display") <(listed run "" | sort) | tr '\n' ' ')
[ "$demo" = "imagemagick xdotool xterm xvfb " ] || fail "the demo adds: $demo"
tests=$(listed test :0)
for p in qt6-base-dev libgtest-dev clang trayer python3-dbus xvfb; do
  grep -qx "$p" <<<"$tests" || fail "the tests lack $p"
done
grep -qx workrave <<<"$tests" && fail "the tests install the benchmarks' workrave"
bench=$(listed bench :0)
for p in qt6-base-dev libbenchmark-dev workrave xvfb trayer; do
  grep -qx "$p" <<<"$bench" || fail "the benchmarks lack $p"
done
[ "$(sort <<<"$tests" | uniq -d)" = "" ] || fail "a package listed twice"

# Nothing missing: nothing to do, as anyone.
for uid in 0 1000; do
  run_script "$uid" '*' -- test
  [ $? -eq 0 ] || fail "uid $uid, nothing missing: exit code not 0"
  [ -s "$stubs/calls" ] && fail "uid $uid, nothing missing: called $(cat "$stubs/calls")"
  [ -s "$stubs/out" ] && fail "uid $uid, nothing missing: said $(cat "$stubs/out")"
done

# Two packages missing: root installs exactly those, without sudo.
mapfile -t all < <(listed test :0)
present=("${all[@]}")
present=("${present[@]/trayer/}")
present=("${present[@]/cmake/}")
run_script 0 "${present[@]}" -- test
[ $? -eq 0 ] || fail "root: exit code not 0: $(cat "$stubs/out")"
grep -qx "apt-get update -qq" "$stubs/calls" || fail "root: no apt-get update"
grep -qx "apt-get install -y -qq --no-install-recommends cmake trayer" "$stubs/calls" ||
  fail "root: installed $(cat "$stubs/calls")"
grep -q '^sudo' "$stubs/calls" && fail "root: called sudo"

# The same as an ordinary user whose sudo wants a password: told what is
# missing and how to install it, nothing run, nobody asked for a password.
run_script 1000 "${present[@]}" -- test
code=$?
[ $code -eq 3 ] || fail "user: exit code $code, not 3"
[ -s "$stubs/calls" ] && fail "user: called $(cat "$stubs/calls")"
grep -q "missing: cmake trayer$" "$stubs/out" || fail "user: said $(cat "$stubs/out")"
grep -qx "    apt-get update && apt-get install -y --no-install-recommends cmake trayer" \
  "$stubs/out" || fail "user: no command to run as root in: $(cat "$stubs/out")"
tail -n 1 "$stubs/out" | grep -q "^Nothing has failed" ||
  fail "user: the last line does not say that nothing failed: $(cat "$stubs/out")"

# A user whose sudo needs no password (a CI runner) installs through it.
STUB_SUDO=nopassword run_script 1000 "${present[@]}" -- test
code=$?
[ $code -eq 0 ] || fail "user with sudo: exit code $code: $(cat "$stubs/out")"
grep -qx "sudo -n apt-get update -qq" "$stubs/calls" || fail "user with sudo: no update"
grep -qx "sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake trayer" \
  "$stubs/calls" || fail "user with sudo: called $(cat "$stubs/calls")"

run_script 0 '*' -- nonsense
[ $? -eq 2 ] || fail "an unknown group is not exit code 2"

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "install-deps.sh: all cases pass"
