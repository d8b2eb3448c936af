#!/usr/bin/env bash
# Every multiply and add of the libraries is its own rounding: no fused
# multiply-add instruction may appear in their machine code, whatever the
# compiler chose (x86: vfmadd and kin; AArch64: fmla, fmadd and kin). On
# 32-bit x86 the x87 unit, which rounds to its own wider format, does no
# arithmetic either: the only x87 instructions allowed are the single-precision
# load and store with which that platform's convention returns a float from a
# function (flds, fstps), which copy every value but a signalling NaN bit for
# bit.
#   check_no_fused_multiply_add.sh LIBRARY...
# ELF libraries and Windows DLLs alike.
set -euo pipefail
status=0
x86_fused='v?f(n)?m(add|sub)[0-9]*[ps][sd]'
for library in "$@"; do
  x87=no
  if [ "$(head -c 2 "$library")" = MZ ]; then
    format=$(objdump -f "$library" 2> /dev/null | sed -n 's/.*file format //p' || true)
    case $format in
      pei-i386) machine=i386; objdump=i686-w64-mingw32-objdump; fused=$x86_fused; x87=yes ;;
      pei-x86-64) machine=x86-64; objdump=x86_64-w64-mingw32-objdump; fused=$x86_fused ;;
      *) echo "$library: unexpected format '$format'" >&2; status=1; continue ;;
    esac
  else
    machine=$(readelf -h "$library" | sed -n 's/^ *Machine: *//p')
    case $machine in
      *X86-64*) objdump=objdump; fused=$x86_fused ;;
      *AArch64*) objdump=aarch64-linux-gnu-objdump; fused='f(n)?m(la|ls|add|sub)' ;;
      *) echo "$library: unexpected machine '$machine'" >&2; status=1; continue ;;
    esac
  fi
  listing=$("$objdump" -d --no-show-raw-insn "$library")
  found=$(grep -E "^\s+[0-9a-f]+:\s+${fused}\s" <<< "$listing" || true)
  if [ -n "$found" ]; then
    echo "$library has fused multiply-adds:" >&2
    head -n 20 <<< "$found" >&2
    status=1
    continue
  fi
  if [ "$x87" = yes ]; then
    found=$(grep -E "^\s+[0-9a-f]+:\s+f[a-z0-9]*(\s|$)" <<< "$listing" |
      grep -vE "^\s+[0-9a-f]+:\s+f(ld|stp)s\s" || true)
    if [ -n "$found" ]; then
      echo "$library has x87 instructions besides float results:" >&2
      head -n 20 <<< "$found" >&2
      status=1
      continue
    fi
  fi
  echo "$library ($machine): no fused multiply-add$([ "$x87" = yes ] && echo ', no x87 arithmetic')"
done
exit "$status"
