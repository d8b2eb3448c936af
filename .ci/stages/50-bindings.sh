#!/usr/bin/env bash
# Bindings and their packages, in a clean copy of the tree and with the
# commands of bindings/README.md as they stand there:
#   - the binding tests: pytest through ctest, xunit through dotnet test
#     (under the allocator that refuses the libraries' allocations on
#     request), both repeating the C host program's calls bit for bit;
#   - the NuGet package and the installed Python package, whose versions
#     must be CMake's project version (the NuGet one with its API's own
#     major), and the package's description, which names every runtime it
#     holds;
#   - the NuGet package's symbols and provenance: a .snupkg whose PDBs carry
#     Source Link and no path of this machine, the same bits when built from
#     another folder, and a linux-arm64 folder only when asked for; the
#     linux-musl-x64 folder and the musllinux wheel hold the musl build's
#     libraries;
#   - consumers that use nothing but a package: a new console project run on
#     Linux (and restored again on a clean package cache), the same published
#     for win-x64 and run under Wine, and for win-x86 under 32-bit Wine
#     (printing the same), the C host's calls and the non-ASCII path cases
#     repeated through the package by a NativeAOT program on Linux
#     and under Wine, a .NET Framework 4.8 project run under Mono, and the
#     Python snippet run from a fresh virtual environment outside the tree.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" bindings
bash scripts/install-deps.sh build-essential cmake ninja-build unzip qemu-user-static \
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386 mono-runtime mono-devel
if ! command -v dotnet > /dev/null; then
  echo "the .NET SDK (dotnet) is needed for the .NET package" >&2; exit 1
fi

# A package folder of its own: one left by an earlier run may hold a
# Quorvel of the same version, which NuGet would take instead of the new one.
export NUGET_PACKAGES=$work/nuget
source "$root/.ci/wine.sh"
at_exit wine_down
# Debian's interpreter, the one its NumPy and setuptools belong to.
export PATH=/usr/bin:$PATH
# A NuGet configuration in folder $1 that adds the packed folder as a source.
package_source() {
  (cd "$1" && dotnet new nugetconfig > /dev/null && dotnet nuget add source "$tree/dist" -n quorvel > /dev/null)
}
copy_tree "$work/tree"
tree=$work/tree
cd "$tree"

bash -e "$(snippet binding-tests)"
# Both bindings' tests must have run: a missing tool must not pass unnoticed.
configured=$(ctest --test-dir build-tests -N -R '^bindings\.python$')
grep -q 'bindings\.python' <<< "$configured" || {
  echo "the Python binding tests were not configured" >&2; exit 1; }
grep -q 'bindings\.python\.types' <<< "$(ctest --test-dir build-tests -N -R '^bindings\.python\.types$')" || {
  echo "the Python type check was not configured" >&2; exit 1; }
lap "binding tests"

bash -e "$(snippet packages-libraries)"
lap "Linux x86-64 (glibc and musl) and ARM64 and Windows libraries"
# The copy has no .git: the commit the package's Source Link names comes from here.
SourceRevisionId=$(git -C "$root" rev-parse HEAD 2> /dev/null || true)
export SourceRevisionId
bash -e "$(snippet packages-build)"
lap "packages"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
# The NuGet package's major is its API's own; minor and patch are CMake's.
package_version=$(dotnet msbuild bindings/dotnet/Quorvel.csproj -getProperty:Version)
[ "${package_version#*.}" = "${version#*.}" ] || {
  echo "the NuGet package is $package_version, CMake's version $version" >&2; exit 1; }
nupkg=dist/Quorvel.$package_version.nupkg
[ -n "$version" ] && [ -f "$nupkg" ] || {
  echo "no $nupkg for CMake's project version '$version'" >&2; ls dist >&2; exit 1; }
listing=$(unzip -Z1 "$nupkg")
for entry in Quorvel.nuspec README.md icon.png lib/netstandard2.0/Quorvel.dll lib/netstandard2.0/Quorvel.xml \
    lib/net8.0/Quorvel.dll lib/net8.0/Quorvel.xml build/net461/Quorvel.targets \
    runtimes/linux-x64/native/libQuorvel.ApplyResponse.so runtimes/linux-x64/native/libQuorvel.Rescale.so \
    runtimes/linux-arm64/native/libQuorvel.ApplyResponse.so runtimes/linux-arm64/native/libQuorvel.Rescale.so \
    runtimes/linux-musl-x64/native/libQuorvel.ApplyResponse.so runtimes/linux-musl-x64/native/libQuorvel.Rescale.so \
    runtimes/win-x64/native/Quorvel.ApplyResponse.dll runtimes/win-x64/native/Quorvel.Rescale.dll \
    runtimes/win-x86/native/Quorvel.ApplyResponse.dll runtimes/win-x86/native/Quorvel.Rescale.dll; do
  grep -qx "$entry" <<< "$listing" || { echo "$nupkg lacks $entry" >&2; exit 1; }
done
nuspec=$(unzip -p "$nupkg" Quorvel.nuspec)
grep -q "<version>$package_version</version>" <<< "$nuspec" || {
  echo "the nuspec's version is not $package_version" >&2; exit 1; }
# The description names every runtime the package holds, and the libraries' version.
description=$(sed -n 's:.*<description>\(.*\)</description>.*:\1:p' <<< "$nuspec")
for rid in $(sed -n 's:^runtimes/\([^/]*\)/native/.*:\1:p' <<< "$listing" | sort -u); do
  grep -qw -- "$rid" <<< "$description" || { echo "the description does not name $rid" >&2; exit 1; }
done
grep -qF "Quorvel.Rescale $version for" <<< "$description" || {
  echo "the description does not name the libraries' version $version" >&2; exit 1; }
grep -q "<projectUrl>https://" <<< "$nuspec" && grep -q "<copyright>" <<< "$nuspec" || {
  echo "the nuspec lacks projectUrl or copyright" >&2; exit 1; }
# Each runtime folder holds its own build's libraries, the Linux ones at the
# glibc 2.17 baseline.
natives=$work/natives
unzip -q -o "$nupkg" 'runtimes/*' -d "$natives"
for library in merge/libQuorvel.ApplyResponse rescale/libQuorvel.Rescale; do
  cmp "$natives/runtimes/linux-x64/native/${library#*/}.so" "build/$library.so"
  cmp "$natives/runtimes/linux-arm64/native/${library#*/}.so" "build-arm64/$library.so"
  cmp "$natives/runtimes/linux-musl-x64/native/${library#*/}.so" "build-musl/$library.so"
done
for library in Quorvel.ApplyResponse Quorvel.Rescale; do
  cmp "$natives/runtimes/win-x64/native/$library.dll" "build-windows/bin/$library.dll"
  cmp "$natives/runtimes/win-x86/native/$library.dll" "build-windows-x86/bin/$library.dll"
done
bash tests/exports/check_linux_baseline.sh "$natives"/runtimes/linux-{x64,arm64}/native/libQuorvel.*.so
bash tests/exports/check_linux_baseline.sh --musl "$natives"/runtimes/linux-musl-x64/native/libQuorvel.*.so
# Symbols and provenance: both PDBs in the .snupkg, Source Link to this
# commit, the repository in the nuspec, and nothing of this machine's paths.
snupkg=dist/Quorvel.$package_version.snupkg
symbols=$work/symbols
mkdir -p "$symbols" && unzip -q -o "$snupkg" -d "$symbols" && unzip -q -o "$nupkg" -d "$symbols/package"
unzip -p "$nupkg" Quorvel.nuspec | grep -Eq '<repository type="git" url="https://github.com/[^"]+" commit="'"$SourceRevisionId"'"' || {
  echo "the nuspec does not name the repository and commit $SourceRevisionId" >&2; exit 1; }
for framework in net8.0 netstandard2.0; do
  pdb=$symbols/lib/$framework/Quorvel.pdb
  [ -f "$pdb" ] || { echo "$snupkg lacks lib/$framework/Quorvel.pdb" >&2; exit 1; }
  grep -aq "raw.githubusercontent.com/[^\"]*/$SourceRevisionId/\*" "$pdb" || {
    echo "lib/$framework/Quorvel.pdb has no Source Link to $SourceRevisionId" >&2; exit 1; }
  if grep -aqF -e "$work" -e "$root" "$pdb" "$symbols/package/lib/$framework/Quorvel.dll"; then
    echo "lib/$framework/Quorvel.pdb or .dll holds a path of this machine" >&2; exit 1
  fi
done
# Deterministic: the same sources built in another folder give the same bits.
again=$work/again
(cd "$root" && git ls-files -z | tar --null -T - -cf -) | (mkdir -p "$again" && tar -xf - -C "$again")
dotnet build "$again/bindings/dotnet" -c Release -v q -nologo > /dev/null
for framework in net8.0 netstandard2.0; do
  cmp "$symbols/package/lib/$framework/Quorvel.dll" "$again/bindings/dotnet/bin/Release/$framework/Quorvel.dll"
  cmp "$symbols/lib/$framework/Quorvel.pdb" "$again/bindings/dotnet/bin/Release/$framework/Quorvel.pdb"
done
# Without an ARM64 build folder the package has no linux-arm64 folder.
dotnet pack bindings/dotnet -c Release --no-build -v q -o "$work/no-arm64" -p:QuorvelLinuxBuild="$PWD/build" \
  -p:QuorvelWindowsBuild="$PWD/build-windows" > /dev/null
if unzip -Z1 "$work/no-arm64/Quorvel.$package_version.nupkg" | grep -q runtimes/linux-arm64; then
  echo "a package packed without an ARM64 build has linux-arm64 libraries" >&2; exit 1
fi
lap "NuGet symbols, provenance and determinism"
# bench/README's measure of the binding's overhead, one round.
ROUNDS=1 bash -e "$(snippet dotnet-bench)" | tee "$work/dotnet-bench.out"
grep -q "binding, no progress" "$work/dotnet-bench.out"
lap "the .NET binding's benchmark, one round"
python_version=$(venv/bin/python -c 'import importlib.metadata as m, quorvel; print(m.version("quorvel"), quorvel.__version__)')
[ "$python_version" = "$version $version" ] || {
  echo "the Python package says '$python_version', CMake says $version" >&2; exit 1; }
echo "[bindings] $nupkg: $(stat -c %s "$nupkg") bytes; python package $version"
unzip -l "$nupkg"

# The README's consumer, outside the tree, with only the package: the block
# writes its Program.cs itself.
consumer=$work/consumer
mkdir -p "$consumer"
cp -r dist "$consumer/"
(cd "$consumer" && env -u LD_LIBRARY_PATH bash -e "$(snippet nuget-consumer)") | tee "$consumer/run.out"
consumer_output() {
  grep -qx "first pixel: 255 0 0" "$1"
  grep -qx "same again: True" "$1"
  grep -qx "done: True" "$1"
  grep -qx "radiance values: 24, resized: 6" "$1"
}
consumer_output "$consumer/run.out"
# The project's own nuget.config: a restore on a clean package cache works.
NUGET_PACKAGES=$work/nuget-clean dotnet restore "$consumer/resize" -v q
# Which file the loader took: the package's, from runtimes/linux-x64/native.
env -u LD_LIBRARY_PATH LD_DEBUG=files "$consumer/resize/bin/Debug/net10.0/resize" > /dev/null 2> "$consumer/loader.log"
grep -q "file=.*/runtimes/linux-x64/native/libQuorvel.Rescale.so .*dynamically loaded" "$consumer/loader.log" || {
  echo "the consumer did not load the package's runtimes/linux-x64/native library" >&2; exit 1; }
lap "NuGet consumer on Linux"

# The same program for Windows, self-contained, against the packaged DLLs.
# The prefix is made without Mono and Gecko; .NET's own loader then needs
# Wine's mscoree for IL-only images, so only mshtml stays off.
(cd "$consumer/resize" && dotnet publish -r win-x64 --self-contained -c Release -o "$consumer/win" -v q)
cmp "$consumer/win/Quorvel.ApplyResponse.dll" build-windows/bin/Quorvel.ApplyResponse.dll
cmp "$consumer/win/Quorvel.Rescale.dll" build-windows/bin/Quorvel.Rescale.dll
wine_up "$work/wine" "the .NET programs under Wine are"
if [ "$wine" = yes ]; then
  (cd "$consumer/win" && WINEDLLOVERRIDES="mshtml=" timeout 300 wine resize.exe) | tr -d '\r' | tee "$consumer/wine.out"
  consumer_output "$consumer/wine.out"
  lap "NuGet consumer for win-x64 under Wine"
fi
# And for win-x86, a 32-bit process calling the __stdcall exports, in a
# 32-bit prefix of its own: it must print what the win-x64 one printed.
(cd "$consumer/resize" && dotnet publish -r win-x86 --self-contained -c Release -o "$consumer/win-x86" -v q)
cmp "$consumer/win-x86/Quorvel.Rescale.dll" build-windows-x86/bin/Quorvel.Rescale.dll
if [ "$wine" = yes ]; then
  wine64_prefix=$WINEPREFIX
  WINEARCH=win32 wine_up "$work/wine32" "the win-x86 consumer under Wine is"
  if [ "$wine" = yes ]; then
    (cd "$consumer/win-x86" && WINEDLLOVERRIDES="mshtml=" timeout 300 wine resize.exe) |
      tr -d '\r' | tee "$consumer/wine-x86.out"
    diff "$consumer/wine.out" "$consumer/wine-x86.out"
    lap "NuGet consumer for win-x86 under 32-bit Wine"
  fi
  wine_down
  export WINEPREFIX=$wine64_prefix
  wine=yes
fi

# The C host program's calls and the path cases, repeated through the
# package by host-check: published with NativeAOT for linux-x64, and for
# win-x64 under Wine (code page 1252: the CJK and emoji names take the
# short-name and scratch-file routes).
check=$work/host-check
mkdir -p "$check"
cp -r bindings/dotnet/tests/host-check bindings/dotnet/tests/HostCases.cs bindings/dotnet/tests/PathCases.cs "$check/"
cp -r build-tests/tests/hosts/results "$check/results"
package_source "$check"
(cd "$check" && dotnet publish host-check -r linux-x64 -c Release -p:PublishAot=true -p:QuorvelVersion="$package_version" \
  -o aot -v q)
head -c 4 "$check/aot/host-check" | grep -q ELF || { echo "the NativeAOT host-check is no native program" >&2; exit 1; }
[ ! -e "$check/aot/Quorvel.dll" ] || { echo "the NativeAOT host-check carries IL assemblies" >&2; exit 1; }
(cd "$check" && env -u LD_LIBRARY_PATH aot/host-check results scratch-aot) | tee "$check/aot.out"
grep -Eqx "[1-9][0-9]* passed, 0 failed" "$check/aot.out"
lap "the C host's calls through the package, NativeAOT on linux-x64"
# The same for linux-arm64, self-contained, under qemu: the package's
# runtimes/linux-arm64 libraries must give the C host's results bit for bit.
(cd "$check" && dotnet publish host-check -r linux-arm64 --self-contained -c Release \
  -p:InvariantGlobalization=true -p:QuorvelVersion="$package_version" -o arm64 -v q)
cmp "$check/arm64/libQuorvel.Rescale.so" "$natives/runtimes/linux-arm64/native/libQuorvel.Rescale.so"
(cd "$check" && env -u LD_LIBRARY_PATH qemu-aarch64-static -L /usr/aarch64-linux-gnu \
  arm64/host-check results scratch-arm64) | tee "$check/arm64.out"
grep -Eqx "[1-9][0-9]* passed, 0 failed" "$check/arm64.out"
lap "the C host's calls through the package, linux-arm64 under qemu"
if [ "$wine" = yes ]; then
  (cd "$check" && dotnet publish host-check -r win-x64 -c Release -p:QuorvelVersion="$package_version" -o bin -v q)
  (cd "$check" && WINEDLLOVERRIDES="mshtml=" timeout 300 wine bin/host-check.exe results scratch) |
    tr -d '\r' | tee "$check/wine.out"
  grep -qx "file APIs' code page: 1252" "$check/wine.out"
  grep -Eqx "[1-9][0-9]* passed, 0 failed" "$check/wine.out"
  lap "the C host's calls through the package under Wine"
fi

# .NET Framework 4.8: the netstandard2.0 assembly with its dependencies,
# built for linux-x64 and run under Mono; built without a runtime identifier
# it must get the Windows DLLs beside it.
framework=$work/framework
mkdir -p "$framework/app"
cp "$consumer/resize/Program.cs" "$framework/app/"
cat > "$framework/app/app.csproj" <<'EOF'
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>net48</TargetFramework>
  </PropertyGroup>
</Project>
EOF
package_source "$framework"
(cd "$framework/app" && dotnet add package Quorvel -v "$package_version" > /dev/null &&
  dotnet add package Microsoft.NETFramework.ReferenceAssemblies -v 1.0.3 > /dev/null &&
  dotnet build -c Release -v q -o ../windows && dotnet build -c Release -v q -r linux-x64 -o ../linux)
for dll in Quorvel.dll Quorvel.ApplyResponse.dll Quorvel.Rescale.dll System.Memory.dll; do
  [ -f "$framework/windows/$dll" ] || { echo "the .NET Framework build lacks $dll" >&2; exit 1; }
done
(cd "$framework/linux" && env -u LD_LIBRARY_PATH mono app.exe) | tee "$framework/mono.out"
consumer_output "$framework/mono.out"
lap ".NET Framework consumer under Mono"

# The Python snippet from outside the tree, with nothing set: the installed
# package's own libraries.
bash "$root/.ci/readme-snippet.sh" python > "$work/example.py"
(cd "$work" && env -u LD_LIBRARY_PATH -u QUORVEL_LIB_DIR -u PYTHONPATH "$tree/venv/bin/python" -B example.py) |
  tee "$work/python.out"
grep -qx "first pixel: 255 0 0" "$work/python.out"
grep -qx "quorvel $version" "$work/python.out"
(cd "$work" && env -u QUORVEL_LIB_DIR "$tree/venv/bin/python" -c \
  'import quorvel._library as l, sys; print(l.rescale()._name); sys.exit(sys.prefix not in l.rescale()._name)')
# The progress relay comes with the package, from beside it too.
(cd "$work" && env -u LD_LIBRARY_PATH -u QUORVEL_LIB_DIR "$tree/venv/bin/python" -c \
  'import quorvel._library as l, sys; r = l.progress_relay(); sys.exit(r is None or sys.prefix not in l.load("Quorvel.ProgressRelay")._name)')
lap "Python package from a fresh venv"

# The wheel: py3-none-<platform>, the platform judged here again from what
# readelf says the libraries need, then installed into a venv of its own
# and run there with nothing set.
bash -e "$(snippet python-wheel)"
wheel=$(ls dist/quorvel-"$version"-py3-none-manylinux*_x86_64.whl)
libraries=(build/merge/libQuorvel.ApplyResponse.so build/rescale/libQuorvel.Rescale.so
  build/bindings/python/relay/libQuorvel.ProgressRelay.so)
newest() { readelf -W --version-info "${libraries[@]}" | grep -o "Name: $1_[0-9.]*" | sed "s/.*_//" | sort -V | tail -n 1; }
within() { [ -z "$1" ] || [ "$(printf '%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$2" ]; }
outside=$(readelf -W -d "${libraries[@]}" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  grep -vxE 'lib(c|m)\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|libgcc_s\.so\.1|libstdc\+\+\.so\.6' || true)
policy=linux
if [ -z "$outside" ] && within "$(newest GLIBC)" 2.17 && within "$(newest GLIBCXX)" 3.4.19 &&
    within "$(newest CXXABI)" 1.3.7; then
  policy=manylinux2014
fi
[ "$policy" = manylinux2014 ] || { echo "the libraries are past the manylinux2014 line" >&2; exit 1; }
expected=quorvel-$version-py3-none-${policy}_$(uname -m).whl
[ "$(basename "$wheel")" = "$expected" ] || {
  echo "the wheel is $(basename "$wheel"), readelf says $expected (newest glibc need $(newest GLIBC))" >&2; exit 1; }
wheel_listing=$(unzip -Z1 "$wheel")
for entry in quorvel/py.typed quorvel/libQuorvel.ApplyResponse.so quorvel/libQuorvel.Rescale.so \
    quorvel/libQuorvel.ProgressRelay.so; do
  grep -qx "$entry" <<< "$wheel_listing" || { echo "$wheel lacks $entry" >&2; exit 1; }
done
/usr/bin/python3 -m venv --system-site-packages "$work/venv-wheel"
"$work/venv-wheel/bin/pip" install -q --no-index --no-deps "$wheel"
(cd "$work" && env -u LD_LIBRARY_PATH -u QUORVEL_LIB_DIR -u PYTHONPATH "$work/venv-wheel/bin/python" -B example.py) |
  tee "$work/python-wheel.out"
grep -qx "first pixel: 255 0 0" "$work/python-wheel.out"
echo "[bindings] $(basename "$wheel"): $(stat -c %s "$wheel") bytes"
# The ARM64 wheel carries the ARM64 build's libraries.
wheel64=dist/quorvel-$version-py3-none-manylinux2014_aarch64.whl
mkdir -p "$work/wheel64" && unzip -q -o "$wheel64" -d "$work/wheel64"
for library in merge/libQuorvel.ApplyResponse rescale/libQuorvel.Rescale \
    bindings/python/relay/libQuorvel.ProgressRelay; do
  cmp "$work/wheel64/quorvel/${library##*/}.so" "build-arm64/$library.so"
done
echo "[bindings] $(basename "$wheel64"): $(stat -c %s "$wheel64") bytes"
# The musllinux wheel carries the musl build's libraries, which need musl's
# libc.so alone (Debian has no Python for musl to install it into).
wheel_musl=dist/quorvel-$version-py3-none-musllinux_1_1_x86_64.whl
mkdir -p "$work/wheel-musl" && unzip -q -o "$wheel_musl" -d "$work/wheel-musl"
for library in merge/libQuorvel.ApplyResponse rescale/libQuorvel.Rescale; do
  cmp "$work/wheel-musl/quorvel/${library#*/}.so" "build-musl/$library.so"
done
bash tests/exports/check_linux_baseline.sh --musl "$work"/wheel-musl/quorvel/libQuorvel.*.so
unzip -l "$wheel_musl"
lap "Python wheels"
