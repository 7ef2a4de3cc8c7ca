#!/usr/bin/env bash
# Runs the capture flood on a private X server: run.sh <bin directory> [key presses]
set -u
bin=${1:?usage: bench/capture/run.sh <bin directory> [key presses]}
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/support/with-xvfb.sh" "$bin/capture_flood" "${@:2}"
