#!/bin/sh
# pe-check.sh OBJDUMP FILE EXPORTS IMPORTS: passes when the Windows program or
# DLL FILE exports exactly EXPORTS and imports only system DLLs among IMPORTS
# (space-separated, sorted; "-" for none), so that nothing else needs shipping.
objdump=$1 file=$2 want_exports=$3 allowed_imports=$4
dump=$("$objdump" -p "$file") || exit 1
exports=$(printf '%s\n' "$dump" | sed -n '/Ordinal\/Name Pointer/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$exports" ] || exports=-
if [ "$exports" != "$want_exports" ]; then
  echo "$file exports: $exports (wanted: $want_exports)" >&2
  exit 1
fi
for dll in $(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p'); do
  case " $allowed_imports " in
    *" $dll "*) ;;
    *) echo "$file imports $dll, which Windows does not have by itself" >&2; exit 1 ;;
  esac
done
