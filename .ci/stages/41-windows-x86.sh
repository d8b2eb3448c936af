#!/usr/bin/env bash
# 32-bit Windows (win-x86): docs/platforms.md's cross-build with mingw-w64's i686
# compilers, verbatim, on a clean copy of the tree, and the suite under
# 32-bit Wine in a fresh win32 prefix. Then the DLLs' export and import
# tables and vector moves, a C program linked with the MSVC-style import
# library, and the host program under Wine against the same calls on Linux,
# bit for bit. wine32 comes from Debian's i386 architecture, which
# install-deps.sh adds to dpkg when it must.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" windows-x86
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev \
  g++-mingw-w64-i686 googletest libstb-dev libeigen3-dev wine wine32:i386

# (The clean copy stage 65 packages this build from.)
tree=$(shared_tree)
build=$tree/build-windows-x86
# The prefix the manual's ctest line names, made here first so that every
# test of the suite finds it ready, with a server waiting.
export WINEARCH=win32
source .ci/wine.sh
at_exit wine_down
mkdir -p "$build"
wine_up "$build/wine" "every Windows run of this stage is"
lap "wine prefix"

bash .ci/readme-snippet.sh windows-x86-build > "$work/windows-x86-build.sh"
if [ "$wine" = no ]; then sed -i '/ ctest /d' "$work/windows-x86-build.sh"; fi
(cd "$tree" && CFLAGS=-Werror CXXFLAGS=-Werror bash -ex "$work/windows-x86-build.sh") |
  tee "$work/suite.out"
for binary in bin/Quorvel.ApplyResponse.dll bin/Quorvel.Rescale.dll bin/quorvel-hdr.exe \
    lib/libQuorvel.ApplyResponse.dll.a lib/libQuorvel.Rescale.dll.a \
    lib/Quorvel.ApplyResponse.lib lib/Quorvel.Rescale.lib \
    lib/Quorvel.ApplyResponse.def lib/Quorvel.Rescale.def; do
  [ -f "$build/$binary" ] || { echo "the documented build made no $binary" >&2; exit 1; }
done
if [ "$wine" = yes ]; then
  # The cases that cannot run here must be the 2 GB ones, and must say so.
  grep -E "tests passed|Skipped" "$work/suite.out" || true
  skipped=$(grep -E '^\s*[0-9]+ - .*\(Skipped\)' "$work/suite.out" |
    grep -vE "Beyond32Bits_Large|/neon" || true)
  [ -z "$skipped" ] || { echo "cases skipped on win-x86:" >&2; echo "$skipped" >&2; exit 1; }
fi
lap "documented build and the suite under 32-bit Wine"

export OBJDUMP=i686-w64-mingw32-objdump
check_dlls "$build/bin"
bash tests/exports/check_no_fused_multiply_add.sh "$build"/bin/Quorvel.*.dll
lap "export and import tables, machine code"

# The Windows manual's snippet, linked with the import library that MSVC's
# link.exe takes (dlltool's, which maps the decorated __stdcall names to the
# plain exports), and run beside the DLLs.
run=$work/run
mkdir -p "$run/bin"
cp "$build/bin/Quorvel.ApplyResponse.dll" "$build/bin/Quorvel.Rescale.dll" \
  "$build/bin/quorvel_host_calls.exe" "$run/bin/"
bash .ci/readme-snippet.sh windows > "$run/snippet.c"
i686-w64-mingw32-gcc-win32 -std=c99 -Wall -Wextra -Werror -Iinclude \
  "$run/snippet.c" -o "$run/bin/snippet.exe"
cat > "$run/linked.c" <<'EOF'
#include <stdio.h>
#include <quorvel/rescale.h>
int main(void) {
  uint8_t source[4 * 2 * 3] = {255, 0, 0}, target[8 * 4 * 3];
  RunRescale_Byte(-0.5f, source, target, 4, 2, 8, 4, NULL);
  printf("linked: %d %d %d\n", target[0], target[1], target[2]);
  return 0;
}
EOF
i686-w64-mingw32-gcc-win32 -std=c99 -Wall -Wextra -Werror -Iinclude "$run/linked.c" \
  "$build/lib/Quorvel.Rescale.lib" -o "$run/bin/linked.exe"
if [ "$wine" = no ]; then exit 0; fi
(cd "$run" && timeout 300 wine bin/snippet.exe && timeout 300 wine bin/linked.exe) |
  tr -d '\r' | tee "$run/snippet.out"
grep -qx "first pixel: 255 0 0" "$run/snippet.out"
grep -qx "linked: 255 0 0" "$run/snippet.out"
lap "snippet and import library"

# The host program: the Linux side from the build in build/ (as stage 40
# takes it), then the 32-bit DLLs found by name beside it under Wine; the
# results compared to the bit.
linux_build quorvel_host_calls > /dev/null
linux=$root/build
"$linux/tests/hosts/quorvel_host_calls" run "$linux/merge/libQuorvel.ApplyResponse.so" \
  "$linux/rescale/libQuorvel.Rescale.so" "$work/linux-results"
(cd "$run" && timeout 600 wine bin/quorvel_host_calls.exe run \
  Quorvel.ApplyResponse.dll Quorvel.Rescale.dll results) | tr -d '\r' | tee "$run/wine.out"
"$linux/tests/hosts/quorvel_host_calls" compare "$work/linux-results" "$run/results"
if grep -qw avx2 /proc/cpuinfo; then
  grep -qx "vector level: avx2" "$run/wine.out" || {
    echo "the CPU offers AVX2 but the 32-bit build did not see it" >&2; exit 1; }
fi
lap "host program under 32-bit Wine against Linux"
