#!/usr/bin/env bash
# Checks that a DLL holds no aligned 256-bit vector move:
#   check_dll_vector_moves.sh <dll> [--expect-avx]
# With --expect-avx the DLL must also carry AVX code at all, so that a host
# on an AVX2 CPU really runs the AVX2 path and not only the baseline.
# MinGW GCC assumes 32-byte stack alignment for AVX spills that the Windows
# x64 ABI does not give (GCC bug 54412), so an aligned ymm move to the stack
# faults at random. The toolchain file has the assembler encode every such
# move as its unaligned twin; this proves it did, and tells how much AVX code
# the DLL carries.
set -euo pipefail
dll=$1
expect_avx=${2:-}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
listing=$("$objdump" -d --no-show-raw-insn "$dll")
aligned=$(printf '%s\n' "$listing" |
  grep -E '[[:space:]]vmov(aps|apd|dqa|dqa32|dqa64)[[:space:]].*%ymm' || true)
if [ -n "$aligned" ]; then
  echo "$dll holds aligned 256-bit moves:" >&2
  printf '%s\n' "$aligned" | head -5 >&2
  exit 1
fi
ymm=$(printf '%s\n' "$listing" | grep -c '%ymm' || true)
echo "$dll: no aligned 256-bit moves; $ymm instructions use ymm registers"
if [ "$expect_avx" = "--expect-avx" ] && [ "$ymm" -eq 0 ]; then
  echo "$dll carries no AVX code" >&2
  exit 1
fi
