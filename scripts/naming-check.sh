#!/usr/bin/env bash
# naming-check.sh [-j JOBS] BUILD...: the naming check (.clang-tidy) over
# every source of the tree that the configured builds compile, so that code
# only one platform builds is checked too. A cross-build (the Windows one) is
# read as its compiler's target, with that compiler's own C++ headers, which
# clang does not find by itself. Prints each violation once, and fails when
# there is one, or when clang-tidy fails on a source.
set -euo pipefail

jobs=$(nproc)
if [ "${1:-}" = "-j" ]; then
  jobs=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: naming-check.sh [-j JOBS] BUILD..." >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The tree's own sources, not what the builds generate into build/.
sources="^$root/(?!build/)"

# The -extra-arg options that make clang read a cross-build as its compiler would.
cross_arguments() {
  local build=$1 compiler target
  compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  target=$("$compiler" -dumpmachine)
  printf '%s\n' "-extra-arg=--target=$target"
  "$compiler" -xc++ -E -v - </dev/null 2>&1 |
    sed -n '/search starts here:/,/End of search list/p' | grep '/c++' |
    sed 's/^ */-extra-arg=-isystem/'
}

output=$(mktemp)
found=$(mktemp)
trap 'rm -f "$output" "$found"' EXIT
status=0
for build in "$@"; do
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "naming-check: $build has no compile_commands.json: configure it first" >&2
    exit 2
  fi
  # A source may include what moc makes of it, so moc runs first.
  mocs=$(ninja -C "$build" -t targets all | sed -n 's/^\([a-z0-9_]*_autogen\): phony$/\1/p' | sort -u)
  if [ -n "$mocs" ]; then
    # shellcheck disable=SC2086 # one target per word
    cmake --build "$build" -j "$jobs" --target $mocs
  fi
  arguments=(-extra-arg=-w)
  if grep -qs 'set(CMAKE_CROSSCOMPILING "TRUE")' "$build"/CMakeFiles/*/CMakeSystem.cmake; then
    mapfile -t -O 1 arguments < <(cross_arguments "$build")
  fi
  run=0
  run-clang-tidy -p "$build" -quiet -j "$jobs" "${arguments[@]}" "$sources" >"$output" 2>&1 || run=$?
  sed -i 's/\x1b\[[0-9;]*m//g' "$output"
  if ! grep -E '(warning|error): ' "$output" >>"$found" && [ "$run" -ne 0 ]; then
    # A failure with no diagnostic to show (clang-tidy itself failed) is shown whole.
    cat "$output" >&2
  fi
  [ "$run" -eq 0 ] || status=1
done
# A header is reported once per source that includes it, and a portable
# source once per build.
sort -u -o "$found" "$found"
if [ -s "$found" ]; then
  cat "$found"
  echo "naming-check: $(wc -l <"$found") to fix, over $*" >&2
fi
exit "$status"
