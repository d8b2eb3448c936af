#!/usr/bin/env bash
# Linux x86-64 with musl: docs/platforms.md's build, verbatim, on a clean copy of
# the tree; the libraries held to what the glibc ones are held to (their
# three exports alone, nothing needed but musl's libc.so, no glibc symbol,
# no fused multiply-add); then the C host program, built with musl-gcc and
# run under musl's loader against them, must give the glibc build's
# results: host_calls' plain calls bit for bit, and the same listing of the
# bad-input table and of the fuzz seeds as the same program built against
# glibc. Debian has no C++ runtime for musl, so the GoogleTest suite and
# host_calls itself run on the glibc side only (docs/platforms.md).
set -euo pipefail
source "$(dirname "$0")/../lib.bash" musl
bash scripts/install-deps.sh build-essential cmake ninja-build musl-tools googletest

copy_tree "$work/tree"
tree=$work/tree
(cd "$tree" && CFLAGS=-Werror CXXFLAGS=-Werror bash -ex "$(snippet musl-build)")
lap "documented build"

musl=("$tree/build-musl/merge/libQuorvel.ApplyResponse.so" "$tree/build-musl/rescale/libQuorvel.Rescale.so")
cmake -DNM=nm -DLIBRARY="${musl[0]}" -DEXPECTED=Run -P tests/exports/check_exports.cmake
cmake -DNM=nm -DLIBRARY="${musl[1]}" "-DEXPECTED=RunRescale_Byte;RunRescale_Single" \
  -P tests/exports/check_exports.cmake
bash tests/exports/check_linux_baseline.sh --musl "${musl[@]}"
bash tests/exports/check_no_fused_multiply_add.sh "${musl[@]}"
lap "exports and imports"

# The glibc side: the libraries, host_calls (whose run writes the inputs
# and results) and the C host, from the suite's build in build/.
linux_build quorvel_host_calls quorvel_host_cases
glibc=$root/build
native=("$glibc/merge/libQuorvel.ApplyResponse.so" "$glibc/rescale/libQuorvel.Rescale.so")
"$glibc/tests/hosts/quorvel_host_calls" run "${native[@]}" "$work/results"
lap "glibc build and its host run"

host=$work/host_cases_musl
musl-gcc -std=c99 -D_POSIX_C_SOURCE=200809L -O2 -Wall -Wextra -Werror -I"$tree/include" \
  "$tree/tests/hosts/host_cases.c" -o "$host"
readelf -l "$host" | grep -q 'interpreter: /lib/ld-musl-x86_64.so.1' || {
  echo "$host is not a musl program" >&2; exit 1; }
loader=/lib/ld-musl-x86_64.so.1
"$loader" "$host" repeat "${musl[@]}" "$work/results" "$work/musl-repeat" | tee "$work/repeat.out"
grep -Eqx "[1-9][0-9]* calls repeated, 0 differ from host_calls' results" "$work/repeat.out"
for mode in bad seeds; do
  corpus=()
  [ "$mode" = seeds ] && corpus=("$tree/fuzz/corpus")
  "$glibc/tests/hosts/quorvel_host_cases" "$mode" "${native[@]}" "$work/glibc-$mode" "${corpus[@]}" \
    > "$work/$mode-glibc.txt"
  "$loader" "$host" "$mode" "${musl[@]}" "$work/musl-$mode" "${corpus[@]}" > "$work/$mode-musl.txt"
  diff "$work/$mode-glibc.txt" "$work/$mode-musl.txt" || {
    echo "the musl build's $mode listing differs from the glibc build's" >&2; exit 1; }
  echo "[musl] $mode: $(wc -l < "$work/$mode-musl.txt") outcomes, the glibc build's to the byte"
done
lap "the C host under musl's loader"
