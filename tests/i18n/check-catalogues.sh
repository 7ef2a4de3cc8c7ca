#!/usr/bin/env bash
# check-catalogues.sh SOURCE_ROOT: every German text the program's sources
# give to Tr or TrFormat has a translation in every po/*.po, and each
# catalogue is well formed. Tests, benchmarks and the fuzzer speak to nobody.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$root" && find . \( -path ./build -o -path ./tests -o -path ./bench -o -path ./fuzz -o -path ./.git \) -prune \
  -o \( -name '*.cpp' -o -name '*.h' \) -print | sort) >"$work/sources"
[ -s "$work/sources" ] || { echo "no sources under $root" >&2; exit 1; }
(cd "$root" && xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr --keyword=TrFormat:1 --keyword=TrNoop \
  --no-wrap --files-from="$work/sources" --output="$work/clackwise.pot") 2>"$work/xgettext.log" || {
  cat "$work/xgettext.log" >&2
  exit 1
}
count=$(grep -c '^msgid "..*"' "$work/clackwise.pot" || true)
[ "$count" -gt 0 ] || { echo "no text given to Tr in the sources" >&2; exit 1; }
status=0
for po in "$root"/po/*.po; do
  msgfmt --check --output-file=/dev/null "$po" || status=1
  # Fails for every source text the catalogue lacks or leaves untranslated.
  if ! msgcmp "$po" "$work/clackwise.pot" 2>"$work/msgcmp.log"; then
    grep -v 'this message is not used' "$work/msgcmp.log" >&2 || true
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$count source texts, each translated in every catalogue"
exit "$status"
