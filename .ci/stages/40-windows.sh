#!/usr/bin/env bash
# Windows: the README's cross-build, verbatim, on a clean copy of the tree;
# it builds the whole tree with mingw-w64 and runs the suite under Wine with
# CTest. Then the DLLs' export and import tables and vector moves, and the
# host program under Wine against the same calls on Linux, bit for bit.
# (Package wine holds the wine and wineserver commands; wine64 only
# recommends it.)
set -euo pipefail
source "$(dirname "$0")/../lib.bash" windows
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev \
  g++-mingw-w64-x86-64 googletest libstb-dev libeigen3-dev wine wine64

source .ci/wine.sh
at_exit wine_down
wine_up "$work/prefix" "every Windows run of this stage is"
lap "wine prefix"

# The README's commands, verbatim, in a clean copy of the tree so that
# nothing built before can help (the copy stage 65 packages this build from).
tree=$(shared_tree)
bash .ci/readme-snippet.sh windows-build > "$work/windows-build.sh"
if [ "$wine" = no ]; then sed -i '/^ctest /d' "$work/windows-build.sh"; fi
# Warnings are errors here as in the rest of CI (GoogleTest is compiled
# without warnings, so this holds for our own sources).
(cd "$tree" && CFLAGS=-Werror CXXFLAGS=-Werror bash -ex "$work/windows-build.sh")
build=$tree/build-windows
for binary in bin/Quorvel.ApplyResponse.dll bin/Quorvel.Rescale.dll bin/quorvel-hdr.exe \
    lib/libQuorvel.ApplyResponse.dll.a lib/libQuorvel.Rescale.dll.a \
    lib/Quorvel.ApplyResponse.lib lib/Quorvel.Rescale.lib; do
  [ -f "$build/$binary" ] || { echo "the README's build made no $binary" >&2; exit 1; }
done
lap "README build and the suite under Wine"

# Both libraries have AVX2 paths; the DLLs must carry them, free of aligned
# 256-bit moves.
check_dlls "$build/bin"
lap "export and import tables"

if [ "$wine" = no ]; then
  # Without Wine, the Windows manual's snippet is still compiled.
  bash .ci/readme-snippet.sh windows > "$work/snippet.c"
  x86_64-w64-mingw32-gcc-win32 -std=c99 -Wall -Wextra -Werror -Iinclude \
    "$work/snippet.c" -o "$work/snippet.exe"
  exit 0
fi

# Wine maps the read-only attribute onto Unix permissions, which bind
# anyone but root. Run as root, the suite could not check a read-only
# output; the file cases run again here as an unprivileged user.
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if [ "$(id -u)" -eq 0 ] && ! "${as_nobody[@]}" true; then
  echo "!!!! cannot run as an unprivileged user here: the read-only output case is not checked !!!!"
elif [ "$(id -u)" -eq 0 ]; then
  plain=$work/plain-user
  mkdir -p "$plain/prefix"
  cp "$build/bin/windows_files_test.exe" "$build/bin/Quorvel.ApplyResponse.dll" \
    "$build/bin/Quorvel.Rescale.dll" "$plain/"
  chmod 755 "$work" "$plain"
  chown nobody:nogroup "$plain/prefix"
  "${as_nobody[@]}" env HOME="$plain/prefix" WINEPREFIX="$plain/prefix" \
    timeout 300 wine "$plain/windows_files_test.exe" | tr -d '\r' | tee "$plain/files.out"
  "${as_nobody[@]}" env WINEPREFIX="$plain/prefix" timeout 60 wineserver -w || true
  grep -q "PASSED.* 4 tests" "$plain/files.out"
  if grep -q "not enforced" "$plain/files.out"; then
    echo "the read-only output case did not run as an unprivileged user" >&2; exit 1
  fi
  lap "Windows file cases as an unprivileged user"
fi

# The Linux side of the comparison: the same host source, the same calls,
# from the build scripts/test.sh made in build/ (Release, warnings as
# errors), whose suite has just run this program; configured again with the
# same arguments, it rebuilds nothing, and alone it builds what is missing.
linux_build quorvel_host_calls
linux_results=$work/linux-results
build/tests/hosts/quorvel_host_calls run \
  "$root/build/merge/libQuorvel.ApplyResponse.so" \
  "$root/build/rescale/libQuorvel.Rescale.so" "$linux_results"
lap "linux build and run"

# The host program in a folder of its own, the DLLs beside it and found by
# name, the results in a folder given by a relative path, as a Windows host
# would do it.
run=$work/run
mkdir -p "$run/bin"
cp "$build/bin/Quorvel.ApplyResponse.dll" "$build/bin/Quorvel.Rescale.dll" \
  "$build/bin/quorvel_host_calls.exe" "$run/bin/"
(cd "$run" && timeout 600 wine bin/quorvel_host_calls.exe run \
  Quorvel.ApplyResponse.dll Quorvel.Rescale.dll results) | tr -d '\r' | tee "$run/wine.out"
lap "wine run"

build/tests/hosts/quorvel_host_calls compare "$linux_results" "$run/results"
# The exports choose their vector path per call; under Wine they must find
# the same as natively, so the AVX2 code is what ran when the CPU has it.
if grep -qw avx2 /proc/cpuinfo; then
  grep -qx "vector level: avx2" "$run/wine.out" || {
    echo "the CPU offers AVX2 but the Windows build did not see it" >&2; exit 1; }
fi
lap "comparison"

# The Windows manual's snippet, cross-compiled and run beside the DLLs.
bash .ci/readme-snippet.sh windows > "$run/snippet.c"
x86_64-w64-mingw32-gcc-win32 -std=c99 -Wall -Wextra -Werror -Iinclude \
  "$run/snippet.c" -o "$run/bin/snippet.exe"
(cd "$run" && timeout 300 wine bin/snippet.exe) | tr -d '\r' | tee "$run/snippet.out"
grep -qx "first pixel: 255 0 0" "$run/snippet.out"
lap "README snippet"
