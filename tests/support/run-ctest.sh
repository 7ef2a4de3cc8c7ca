#!/usr/bin/env bash
# run-ctest.sh <build dir> [ctest options...]: runs ctest in the build dir, for
# `make test` and `make check`. When tests fail it ends with a hint: which
# ones, how to see why, and (unless WINDOWS=no) how to leave out the Windows
# build and its tests.
# The exit code is ctest's.
set -u
dir=${1:?usage: run-ctest.sh <build dir> [ctest options...]}
shift
(cd "$dir" && ctest "$@")
rc=$?
[ $rc -ne 0 ] || exit 0
failed="$dir/Testing/Temporary/LastTestsFailed.log"
{
  echo
  if [ -s "$failed" ]; then
    echo "These tests failed in $dir:"
    sed 's/^[0-9]*:/    /' "$failed"
  else
    echo "ctest ended with status $rc in $dir"
  fi
  echo "To see why, run them again with their output:"
  echo "    ctest --test-dir $dir --rerun-failed --output-on-failure"
  if [ "${WINDOWS:-yes}" != no ]; then
    echo "To leave out the Windows build and its tests under Wine:"
    echo "    make test WINDOWS=no"
  fi
} >&2
exit $rc
