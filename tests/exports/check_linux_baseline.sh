#!/usr/bin/env bash
# The load baseline of shipped Linux libraries: no imported glibc symbol
# newer than GLIBC_2.17 (the manylinux2014 line: RHEL/CentOS 7 and later,
# Ubuntu 14.04 and later, Debian 8 and later), and nothing needed but libc.
#   check_linux_baseline.sh LIBRARY...
# Reads each library with the objdump of its own machine (x86-64 or
# aarch64) and prints its glibc versions.
#   check_linux_baseline.sh --musl LIBRARY...
# holds builds for musl (Alpine) to the same: no glibc symbol version at
# all, and nothing needed but musl's libc.so.
#   check_linux_baseline.sh --program PROGRAM...
# holds a program (the .tar.gz's quorvel-hdr) to the same glibc line; it
# may need glibc's other parts too: libm, libdl, libpthread and the loader.
set -euo pipefail
baseline=2.17
libc=libc.so.6
allowed=
if [ "${1:-}" = --musl ]; then
  baseline=none
  libc=libc.so
  shift
elif [ "${1:-}" = --program ]; then
  allowed="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1"
  shift
fi
status=0
for library in "$@"; do
  machine=$(readelf -h "$library" | sed -n 's/^ *Machine: *//p')
  case $machine in
    *X86-64*) objdump=objdump ;;
    *AArch64*) objdump=aarch64-linux-gnu-objdump ;;
    *) echo "$library: unexpected machine '$machine'" >&2; status=1; continue ;;
  esac
  command -v "$objdump" > /dev/null || { echo "$library: $objdump is needed" >&2; exit 1; }
  # GLIBC_ABI_DT_RELR, GLIBC_PRIVATE and the like count as newer than any.
  versions=$("$objdump" -T "$library" | grep -oE 'GLIBC_[0-9A-Z_][0-9A-Z_.]*' | sort -uV || true)
  newest=$(tail -n 1 <<< "$versions")
  newer=$(while read -r v; do
      [ -n "$v" ] || continue
      [ "$baseline" != none ] || { echo "$v"; continue; }
      [[ $v =~ ^GLIBC_[0-9] ]] || { echo "$v"; continue; }
      [ "$(printf '%s\n%s\n' "GLIBC_$baseline" "$v" | sort -V | tail -n 1)" = "GLIBC_$baseline" ] || echo "$v"
    done <<< "$versions")
  needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  echo "$library ($machine): glibc ${newest:-none}; needs ${needed:-nothing}"
  if [ -n "$newer" ]; then
    if [ "$baseline" = none ]; then
      echo "$library is built for musl but imports glibc symbols:" >&2
    else
      echo "$library imports symbols newer than GLIBC_$baseline:" >&2
    fi
    "$objdump" -T "$library" | grep -E "$(tr '\n' '|' <<< "$newer" | sed 's/|$//; s/\./\\./g')" >&2
    status=1
  fi
  if [ -n "$allowed" ]; then
    for name in $needed; do
      if ! grep -qw -- "$name" <<< "$allowed"; then
        echo "$library needs $name, where only [$allowed] may be needed" >&2
        status=1
      fi
    done
    # glibc 2.17 has dlopen, pthread_create and their kin in libdl and
    # libpthread, not libc: those must come first in the search order.
    order=$(tr ' ' '\n' <<< "$needed" | grep -nE '^(libdl\.so\.2|libpthread\.so\.0|libc\.so\.6)$' |
      sed 's/^[0-9]*://' | tr '\n' ' ')
    symbols=$("$objdump" -T "$library")
    if grep -qE ' (dlopen|dlsym)$' <<< "$symbols" && ! grep -qw 'libdl\.so\.2' <<< "$needed"; then
      echo "$library calls dlopen but does not need libdl.so.2" >&2
      status=1
    fi
    if grep -qE ' pthread_create$' <<< "$symbols" && ! grep -qw 'libpthread\.so\.0' <<< "$needed"; then
      echo "$library calls pthread_create but does not need libpthread.so.0" >&2
      status=1
    fi
    case $order in
      *libc.so.6*libdl.so.2* | *libc.so.6*libpthread.so.0*)
        echo "$library needs libc.so.6 before libdl.so.2 or libpthread.so.0 ($needed)" >&2
        status=1 ;;
    esac
  elif [ "$needed" != "$libc " ]; then
    echo "$library needs [${needed% }], where only $libc may be needed" >&2
    status=1
  fi
done
exit "$status"
