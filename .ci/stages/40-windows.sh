#!/usr/bin/env bash
# Windows: cross-builds both DLLs with mingw-w64, checks their export and
# import tables, runs the host program under Wine and compares its results
# with the same calls on the Linux build, bit for bit. (Package wine holds
# the wine and wineserver commands; wine64 only recommends it.)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev \
  g++-mingw-w64-x86-64 wine wine64

t0=$(date +%s)
lap() { echo "[windows] $1: $(( $(date +%s) - t0 )) s"; t0=$(date +%s); }

rm -rf build-windows build-windows-linux
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DQUORVEL_WERROR=ON
# Only the deliverables and the host program: other parts of the tree (test
# tools, fuzzers) are written for Linux.
cmake --build build-windows --parallel "$(nproc)" \
  --target quorvel_apply_response quorvel_rescale quorvel_host_calls
lap "cross build"

check=tests/hosts/check_dll_tables.sh
bash $check build-windows/merge/Quorvel.ApplyResponse.dll Run
bash $check build-windows/rescale/Quorvel.Rescale.dll RunRescale_Byte RunRescale_Single
# Both libraries have AVX2 paths; the DLLs must carry them, free of aligned
# 256-bit moves.
for dll in build-windows/merge/Quorvel.ApplyResponse.dll build-windows/rescale/Quorvel.Rescale.dll; do
  bash tests/hosts/check_dll_vector_moves.sh "$dll" --expect-avx
done
lap "export and import tables"

# The Linux side of the comparison: the same host source, the same calls.
cmake -S . -B build-windows-linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON
cmake --build build-windows-linux --parallel "$(nproc)" --target quorvel_host_calls
linux_results=$root/build-windows-linux/results
build-windows-linux/tests/hosts/quorvel_host_calls run \
  "$root/build-windows-linux/merge/libQuorvel.ApplyResponse.so" \
  "$root/build-windows-linux/rescale/libQuorvel.Rescale.so" "$linux_results"
lap "linux build and run"

# Wine: headless, quiet, a fresh prefix that installs neither Mono nor Gecko.
run=$(mktemp -d)
export WINEPREFIX=$run/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
finish() {
  timeout 60 wineserver -w || timeout 30 wineserver -k || true
  rm -rf "$run"
}
trap finish EXIT
mkdir -p "$run/bin"
cp build-windows/merge/Quorvel.ApplyResponse.dll build-windows/rescale/Quorvel.Rescale.dll \
  build-windows/tests/hosts/quorvel_host_calls.exe "$run/bin/"
# The DLLs are found by name beside the program; the results go to a folder
# given by a relative path, as a Windows host would.
(cd "$run" && timeout 600 wine bin/quorvel_host_calls.exe run \
  Quorvel.ApplyResponse.dll Quorvel.Rescale.dll results) | tr -d '\r' | tee "$run/wine.out"
lap "wine run"

build-windows-linux/tests/hosts/quorvel_host_calls compare "$linux_results" "$run/results"
# The exports choose their vector path per call; under Wine they must find
# the same as natively, so the AVX2 code is what ran when the CPU has it.
if grep -qw avx2 /proc/cpuinfo; then
  grep -qx "vector level: avx2" "$run/wine.out" || {
    echo "the CPU offers AVX2 but the Windows build did not see it" >&2; exit 1; }
fi
lap "comparison"

# The README's Windows snippet, cross-compiled and run beside the DLLs.
bash .ci/readme-snippet.sh windows > "$run/snippet.c"
x86_64-w64-mingw32-gcc-win32 -std=c99 -Wall -Wextra -Werror -Iinclude \
  "$run/snippet.c" -o "$run/bin/snippet.exe"
(cd "$run" && timeout 300 wine bin/snippet.exe) | tr -d '\r' | tee "$run/snippet.out"
grep -qx "first pixel: 255 0 0" "$run/snippet.out"
lap "README snippet"

timeout 120 wineserver -w
lap "wineserver shutdown"
