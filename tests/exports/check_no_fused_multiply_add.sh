#!/usr/bin/env bash
# Every multiply and add of the libraries is its own rounding: no fused
# multiply-add instruction may appear in their machine code, whatever the
# compiler chose (x86-64: vfmadd and kin; AArch64: fmla, fmadd and kin).
#   check_no_fused_multiply_add.sh LIBRARY...
set -euo pipefail
status=0
for library in "$@"; do
  machine=$(readelf -h "$library" | sed -n 's/^ *Machine: *//p')
  case $machine in
    *X86-64*) objdump=objdump; fused='v?f(n)?m(add|sub)[0-9]*[ps][sd]' ;;
    *AArch64*) objdump=aarch64-linux-gnu-objdump; fused='f(n)?m(la|ls|add|sub)' ;;
    *) echo "$library: unexpected machine '$machine'" >&2; status=1; continue ;;
  esac
  found=$("$objdump" -d --no-show-raw-insn "$library" | grep -E "^\s+[0-9a-f]+:\s+${fused}\s" || true)
  if [ -n "$found" ]; then
    echo "$library has fused multiply-adds:" >&2
    head -n 20 <<< "$found" >&2
    status=1
  else
    echo "$library ($machine): no fused multiply-add"
  fi
done
exit "$status"
