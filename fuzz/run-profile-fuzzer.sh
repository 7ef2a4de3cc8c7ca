#!/usr/bin/env bash
# Builds the profile fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers) into OUT_DIR and runs it for SECONDS on a copy of its starting corpus.
#   fuzz/run-profile-fuzzer.sh OUT_DIR [SECONDS] [CORPUS_DIR] [libFuzzer options...]
# With CORPUS_DIR, the corpus found is kept there (seeded on first use).
# Crash inputs land in OUT_DIR as crash-*; replay one with: OUT_DIR/profile_fuzzer FILE
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:?usage: run-profile-fuzzer.sh OUT_DIR [SECONDS] [CORPUS_DIR] [options...]}
seconds=${2:-25}
corpus=${3:-}
shift $(( $# < 3 ? $# : 3 ))

if ! command -v clang++ >/dev/null; then
  echo "run-profile-fuzzer: clang++ is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

mkdir -p "$out"
bin="$out/profile_fuzzer"
sources=("$here/ProfileFuzzer.cpp" "$root/platform/Profile.cpp" "$root/platform/posix/ProfileFilePosix.cpp"
         "$root/platform/Profile.h" "$root/i18n/Translate.cpp" "$root/i18n/posix/SystemLanguagePosix.cpp")
stale=0
[ -x "$bin" ] || stale=1
for s in "${sources[@]}"; do [ "$s" -nt "$bin" ] && stale=1; done
if [ "$stale" -eq 1 ]; then
  # The profile's messages go through the translations; the fuzzer needs no catalogue.
  printf '%s\n' '#include "i18n/EmbeddedCatalogues.h"' \
    'namespace clackwise { const TEmbeddedCatalogue EmbeddedCatalogues[1] = {};' \
    'const size_t EmbeddedCatalogueCount = 0; }' >"$out/NoCatalogues.cpp"
  clang++ -std=c++20 -g -O1 -Wall -Wextra -Werror \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "$here/ProfileFuzzer.cpp" "$root/platform/Profile.cpp" \
    "$root/platform/posix/ProfileFilePosix.cpp" "$root/i18n/Translate.cpp" \
    "$root/i18n/posix/SystemLanguagePosix.cpp" "$out/NoCatalogues.cpp" -o "$bin.new"
  mv "$bin.new" "$bin"
fi

if [ -z "$corpus" ]; then
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
fi
mkdir -p "$corpus"
[ -n "$(ls -A "$corpus")" ] || cp "$here"/corpus/* "$corpus"/

"$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$out/" "$@" "$corpus"
