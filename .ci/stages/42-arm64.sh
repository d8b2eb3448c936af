#!/usr/bin/env bash
# Linux ARM64: docs/platforms.md's cross build, verbatim, on a clean copy of the
# tree, with the suite run under qemu-aarch64-static at every level this
# machine's emulated CPU offers (scalar and NEON), the large cases left out
# as docs/platforms.md says. The suite's own checks cover the libraries' glibc
# baseline and their machine code (no fused multiply-add).
set -euo pipefail
source "$(dirname "$0")/../lib.bash" arm64
bash scripts/install-deps.sh build-essential cmake ninja-build g++-aarch64-linux-gnu \
  qemu-user-static googletest

copy_tree "$work/tree"
(cd "$work/tree" && CFLAGS=-Werror CXXFLAGS=-Werror bash -ex "$(snippet arm64-build)") 2>&1 |
  tee "$work/arm64.log"
lap "documented build and the suite under qemu"

# The NEON level must really have run: its cases passed, none skipped.
neon=$(grep -cE '/neon .*Passed' "$work/arm64.log" || true)
echo "[arm64] $neon NEON cases passed"
[ "$neon" -gt 0 ] || { echo "no NEON case ran under qemu" >&2; exit 1; }
if grep -E '/neon .*Skipped' "$work/arm64.log"; then
  echo "NEON cases were skipped under qemu" >&2; exit 1
fi
