#!/usr/bin/env bash
# Checks a Windows DLL's export and import tables:
#   check_dll_tables.sh <dll> <export>...
# The DLL must export exactly the names given, unmangled, and import nothing
# but system DLLs (KERNEL32, the C runtime msvcrt or the UCRT), so that it
# loads on a bare Windows with no GCC runtime beside it.
set -euo pipefail
dll=$1
shift
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
listing=$("$objdump" -p "$dll")

exports=$(printf '%s\n' "$listing" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
wanted=$(printf '%s\n' "$@" | sort)
if [ "$exports" != "$wanted" ]; then
  echo "$dll exports [$(echo $exports)], expected [$(echo $wanted)]" >&2
  exit 1
fi

imports=$(printf '%s\n' "$listing" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
if [ -z "$imports" ]; then
  echo "$dll: no import table found" >&2
  exit 1
fi
status=0
while read -r name; do
  case "${name,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) echo "$dll imports $name, which is not a system DLL" >&2; status=1 ;;
  esac
done <<< "$imports"
[ $status -eq 0 ] && echo "$dll: exports $(echo $exports); imports $(echo $imports)"
exit $status
