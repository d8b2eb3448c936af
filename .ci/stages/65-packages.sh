#!/usr/bin/env bash
# Release packages: the README's packaging command, verbatim, on a clean copy
# of the tree; then each package is proven by a consumer that uses nothing
# but the package:
#   - the Windows zip: the consumer project cross-built through
#     find_package(Quorvel) from the unpacked zip, the same program linked
#     with the MSVC-style .lib files, and quorvel-hdr.exe, all under Wine;
#     the 32-bit zip beside it holds the same files, its DLLs 32-bit ones;
#   - the tar.gz: the consumer project through find_package from the
#     unpacked tree, and its quorvel-hdr run from another folder with nothing
#     pointing at the libraries (its $ORIGIN run path finds them); that tool,
#     as the arm64 one, holds to the libraries' glibc 2.17 line, reads a
#     damaged picture's error and EXIF exposure times;
#   - the .deb: lintian (no error, no warning the package does not accept in
#     cmake/debian/lintian-overrides), then installed with dpkg -i, programs
#     built with pkg-config and find_package against it and quorvel-hdr demo
#     run from it. The package is purged again on the way out, so the
#     machine is left as it was found;
#   - the ARM64 .deb and tar.gz: the same contents and lintian's verdict,
#     and the tar.gz's quorvel-hdr run under qemu;
#   - the musl tar.gz: its contents, and the consumer built for musl through
#     find_package and through pkg-config from the unpacked tree, run under
#     musl's loader.
# Every package's SHA-256 sum lies beside it and must match, and every
# Linux library in them imports nothing newer than glibc 2.17.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" packages
bash scripts/install-deps.sh build-essential cmake ninja-build pkg-config \
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 unzip lintian g++-aarch64-linux-gnu qemu-user-static musl-tools python3

source .ci/wine.sh
deb_installed=no
at_exit 'if [ "$deb_installed" = yes ]; then dpkg --purge quorvel > /dev/null; fi'
at_exit wine_down

# The clean copy the Windows stages built and tested their trees in: the
# zips are made from those trees (configured again for packaging, which
# rebuilds nothing of what the zips hold), the rest from scratch. Run
# alone, the stage gets a fresh copy and builds everything.
tree=$(shared_tree)
reuse=
for platform in windows windows-x86; do
  [ ! -f "$tree/build-$platform/CMakeCache.txt" ] || reuse+="$platform=build-$platform "
done
(cd "$tree" && QUORVEL_PACKAGE_REUSE=$reuse bash -ex "$(snippet package)")
lap "packages built"

version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=$tree/out/packages
zip=$packages/quorvel-$version-win64.zip
tgz=$packages/quorvel-$version-linux-x86_64.tar.gz
deb=$packages/quorvel_${version}_amd64.deb
ls -l "$zip" "$tgz" "$deb"
# docs/packaging.md's check of the sums, verbatim, on the packages made.
(cd "$tree" && bash -ex "$(snippet package-sums)")
for package in "$zip" "$tgz" "$deb"; do
  [ -f "$package.sha256" ] || { echo "no SHA-256 sum beside $package" >&2; exit 1; }
done

# Every package holds what its users look for.
require() {  # require <listing file> <what> <entry>...
  local listing=$1 what=$2
  shift 2
  for entry in "$@"; do
    grep -qx -- "$entry" "$listing" || { echo "$what lacks $entry" >&2; exit 1; }
  done
}
top=quorvel-$version-win64
unzip -Z1 "$zip" > "$work/zip.list"
require "$work/zip.list" "the zip" $top/LICENSE $top/README.txt \
  $top/bin/Quorvel.ApplyResponse.dll $top/bin/Quorvel.Rescale.dll $top/bin/quorvel-hdr.exe \
  $top/lib/libQuorvel.ApplyResponse.dll.a $top/lib/libQuorvel.Rescale.dll.a \
  $top/lib/Quorvel.ApplyResponse.lib $top/lib/Quorvel.Rescale.lib \
  $top/lib/Quorvel.ApplyResponse.def $top/lib/Quorvel.Rescale.def \
  $top/include/quorvel/quorvel_common.h $top/include/quorvel/apply_response.h \
  $top/include/quorvel/rescale.h $top/lib/cmake/Quorvel/QuorvelConfig.cmake \
  $top/lib/cmake/Quorvel/QuorvelConfigVersion.cmake
# The 32-bit zip beside it: the same files, its DLLs for i386 and with the
# plain export names.
top32=quorvel-$version-win32
zip32=$packages/$top32.zip
[ -f "$zip32.sha256" ] || { echo "no 32-bit zip with its SHA-256 sum in $packages" >&2; exit 1; }
unzip -Z1 "$zip32" > "$work/zip32.list"
require "$work/zip32.list" "the 32-bit zip" $(sed "s|^$top/|$top32/|" "$work/zip.list" | grep -v '/$')
unzip -q "$zip32" -d "$work/zip32"
OBJDUMP=i686-w64-mingw32-objdump bash tests/hosts/check_dll_tables.sh \
  "$work/zip32/$top32/bin/Quorvel.Rescale.dll" RunRescale_Byte RunRescale_Single
objdump -f "$work/zip32/$top32/bin/Quorvel.Rescale.dll" | grep -q 'file format pei-i386' || {
  echo "the 32-bit zip's DLL is not a 32-bit one" >&2; exit 1; }
libdir=usr/lib/x86_64-linux-gnu
linux_files=(usr/bin/quorvel-hdr usr/include/quorvel/rescale.h
  usr/include/quorvel/apply_response.h usr/include/quorvel/quorvel_common.h
  $libdir/libQuorvel.ApplyResponse.so.$version $libdir/libQuorvel.ApplyResponse.so.${version%%.*}
  $libdir/libQuorvel.Rescale.so.$version $libdir/libQuorvel.Rescale.so.${version%%.*}
  $libdir/libQuorvel.ApplyResponse.so $libdir/libQuorvel.Rescale.so
  $libdir/cmake/Quorvel/QuorvelConfig.cmake $libdir/pkgconfig/quorvel-rescale.pc
  $libdir/pkgconfig/quorvel-apply-response.pc usr/share/doc/quorvel/copyright
  usr/share/doc/quorvel/changelog.gz usr/share/man/man1/quorvel-hdr.1.gz)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' > "$work/deb.list"
require "$work/deb.list" "the .deb" "${linux_files[@]}"
tar -tzf "$tgz" | sed "s|^quorvel-$version-linux-x86_64/|usr/|" > "$work/tgz.list"
require "$work/tgz.list" "the tar.gz" "${linux_files[@]}"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "the .deb's version is not $version" >&2; exit 1; }
# The packaged binaries and files carry the project's one version.
unzip -q "$zip" -d "$work/zip"
mkdir -p "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
win=$work/zip/$top
lin=$work/tgz/quorvel-$version-linux-x86_64
artefacts=
for library in Quorvel.ApplyResponse Quorvel.Rescale; do
  artefacts+="dll=$win/bin/$library.dll;soname=$lin/lib/x86_64-linux-gnu/lib$library.so.$version;"
done
for tree in "$win/lib" "$lin/lib/x86_64-linux-gnu"; do
  artefacts+="cmake=$tree/cmake/Quorvel/QuorvelConfigVersion.cmake;"
  artefacts+="pkgconfig=$tree/pkgconfig/quorvel-rescale.pc;pkgconfig=$tree/pkgconfig/quorvel-apply-response.pc;"
done
cmake -DSOURCE_DIR="$root" -DREADELF=readelf "-DARTEFACTS=${artefacts%;}" \
  -P tests/versions/check_versions.cmake
# The libraries need nothing but the C runtime, in every package.
for library in "$lin"/lib/x86_64-linux-gnu/libQuorvel.*.so.$version; do
  needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || { echo "$library needs $needed" >&2; exit 1; }
done
lap "contents and versions"

# ---- the .deb as Debian judges it -----------------------------------------------
# lintian fails on any error and on any warning the package does not accept
# in its overrides, each of which gives its reason; the tool must be
# hardened (bindnow, fortify), which lintian reports only as information.
# The record shows the accepted warnings too ("O:", with their reason);
# shown, lintian would count them, so the verdict comes from a second run.
lintian --fail-on none --display-info --show-overrides "$deb" 2>&1 |
  { grep -v "running with root privileges" || true; } | tee "$work/lintian.txt"
lintian --fail-on error,warning "$deb" > /dev/null 2>&1 || {
  echo "lintian: errors, or warnings the .deb does not accept" >&2; exit 1; }
if grep -E "hardening-no-[a-z-]+ \[usr/bin/quorvel-hdr\]" "$work/lintian.txt"; then
  echo "quorvel-hdr is built without the hardening above" >&2; exit 1
fi
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './triggers' || {
  echo "the .deb has no triggers file" >&2; exit 1; }
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq '^\./(postinst|postrm)$'; then
  echo "the .deb has maintainer scripts; ldconfig runs through its trigger" >&2; exit 1
fi
lap "lintian"

# ---- Linux ARM64 packages ---------------------------------------------------
# The same contents under Debian's arm64 multiarch folder, the arm64
# architecture, Depends worked out from the binaries (libc6 alone: the
# cross-built tool carries its C++ runtime), and lintian's same verdict.
tgz64=$packages/quorvel-$version-linux-aarch64.tar.gz
deb64=$packages/quorvel_${version}_arm64.deb
ls -l "$tgz64" "$deb64"
for package in "$tgz64" "$deb64"; do
  [ -f "$package.sha256" ] || { echo "no SHA-256 sum beside $package" >&2; exit 1; }
done
arm64_files=("${linux_files[@]//x86_64-linux-gnu/aarch64-linux-gnu}")
dpkg-deb -c "$deb64" | awk '{print $6}' | sed 's|^\./||' > "$work/deb64.list"
require "$work/deb64.list" "the arm64 .deb" "${arm64_files[@]}"
tar -tzf "$tgz64" | sed "s|^quorvel-$version-linux-aarch64/|usr/|" > "$work/tgz64.list"
require "$work/tgz64.list" "the arm64 tar.gz" "${arm64_files[@]}"
[ "$(dpkg-deb -f "$deb64" Architecture)" = arm64 ] || { echo "the arm64 .deb is not Architecture: arm64" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb64" Version)" = "$version" ] || { echo "the arm64 .deb's version is not $version" >&2; exit 1; }
dpkg-deb -f "$deb64" Depends | grep -Eqx 'libc6 \(>= 2\.[0-9]+\)' || {
  echo "the arm64 .deb depends on '$(dpkg-deb -f "$deb64" Depends)'" >&2; exit 1; }
lintian --fail-on none --display-info --show-overrides "$deb64" 2>&1 |
  { grep -v "running with root privileges" || true; } | tee "$work/lintian64.txt"
lintian --fail-on error,warning "$deb64" > /dev/null 2>&1 || {
  echo "lintian: errors, or warnings the arm64 .deb does not accept" >&2; exit 1; }
mkdir -p "$work/tgz64"
tar -xzf "$tgz64" -C "$work/tgz64"
lin64=$work/tgz64/quorvel-$version-linux-aarch64
artefacts=
for library in Quorvel.ApplyResponse Quorvel.Rescale; do
  artefacts+="soname=$lin64/lib/aarch64-linux-gnu/lib$library.so.$version;"
done
cmake -DSOURCE_DIR="$root" -DREADELF=readelf "-DARTEFACTS=${artefacts%;}" \
  -P tests/versions/check_versions.cmake
# The unpacked archive's tool, under qemu, finds its own libraries.
(cd "$work" && qemu-aarch64-static -L /usr/aarch64-linux-gnu "$lin64/bin/quorvel-hdr" demo \
   --size 64x48 --out tgz64-demo --quiet)
[ -s "$work/tgz64-demo/contact-sheet.png" ] || { echo "the arm64 tar.gz's quorvel-hdr wrote no contact sheet" >&2; exit 1; }
# Frames whose eXIf chunk gives their exposure times, for every packaged
# tool: each reads them with its own EXIF reader.
for k in 0 1; do
  python3 tests/tool/with_exposure_time.py "$work/tgz64-demo/exposure-$k.png" \
    "$work/timed-$k.png" "1/$((30 * 4 ** k))"
done
(cd "$work" && qemu-aarch64-static -L /usr/aarch64-linux-gnu "$lin64/bin/quorvel-hdr" merge \
   -o tgz64-timed timed-0.png timed-1.png) | tee "$work/tgz64-timed.txt"
grep -q "timed-1.png  *1/120 s" "$work/tgz64-timed.txt"
# What the cross-built tool lacks, it says (docs/packaging.md lists the same).
qemu-aarch64-static -L /usr/aarch64-linux-gnu "$lin64/bin/quorvel-hdr" --version | tee "$work/tgz64-version.txt"
grep -qx "  EXIF exposure times: read (JPEG APP1, PNG eXIf)" "$work/tgz64-version.txt"
grep -qx "  OpenEXR (.exr): written (the tool's own writer, ZIP); not read" "$work/tgz64-version.txt"
lap "Linux ARM64 packages"

# ---- every Linux library in every package: glibc 2.17 and libc alone -------
mkdir -p "$work/deb-x" "$work/deb64-x"
dpkg-deb -x "$deb" "$work/deb-x"
dpkg-deb -x "$deb64" "$work/deb64-x"
bash tests/exports/check_linux_baseline.sh \
  "$lin"/lib/x86_64-linux-gnu/libQuorvel.*.so.$version \
  "$work"/deb-x/usr/lib/x86_64-linux-gnu/libQuorvel.*.so.$version \
  "$lin64"/lib/aarch64-linux-gnu/libQuorvel.*.so.$version \
  "$work"/deb64-x/usr/lib/aarch64-linux-gnu/libQuorvel.*.so.$version
# The tar.gz's tools too (and so the arm64 .deb's, the same build): glibc
# 2.17, nothing needed but glibc's own parts, libdl and libpthread first.
bash tests/exports/check_linux_baseline.sh --program "$lin/bin/quorvel-hdr" "$lin64/bin/quorvel-hdr"
lap "glibc baseline of the packaged libraries and tools"

# ---- Linux x86-64 with musl: the tar.gz ----------------------------------------
# The libraries alone, in lib/, needing musl's libc.so and nothing else; a
# consumer built for musl finds them through the archive's CMake package
# and its pkg-config files, and runs under musl's loader.
tgzmusl=$packages/quorvel-$version-linux-musl-x86_64.tar.gz
ls -l "$tgzmusl"
[ -f "$tgzmusl.sha256" ] || { echo "no SHA-256 sum beside $tgzmusl" >&2; exit 1; }
musl_files=(include/quorvel/rescale.h include/quorvel/apply_response.h include/quorvel/quorvel_common.h
  lib/libQuorvel.ApplyResponse.so.$version lib/libQuorvel.ApplyResponse.so.${version%%.*}
  lib/libQuorvel.Rescale.so.$version lib/libQuorvel.Rescale.so.${version%%.*}
  lib/libQuorvel.ApplyResponse.so lib/libQuorvel.Rescale.so lib/cmake/Quorvel/QuorvelConfig.cmake
  lib/pkgconfig/quorvel-rescale.pc lib/pkgconfig/quorvel-apply-response.pc
  share/doc/quorvel/copyright share/doc/quorvel/README)
tar -tzf "$tgzmusl" | sed "s|^quorvel-$version-linux-musl-x86_64/||" > "$work/tgzmusl.list"
require "$work/tgzmusl.list" "the musl tar.gz" "${musl_files[@]}"
mkdir -p "$work/tgzmusl"
tar -xzf "$tgzmusl" -C "$work/tgzmusl"
linmusl=$work/tgzmusl/quorvel-$version-linux-musl-x86_64
bash tests/exports/check_linux_baseline.sh --musl "$linmusl"/lib/libQuorvel.*.so.$version
artefacts=
for library in Quorvel.ApplyResponse Quorvel.Rescale; do
  artefacts+="soname=$linmusl/lib/lib$library.so.$version;"
done
artefacts+="cmake=$linmusl/lib/cmake/Quorvel/QuorvelConfigVersion.cmake;"
artefacts+="pkgconfig=$linmusl/lib/pkgconfig/quorvel-rescale.pc;pkgconfig=$linmusl/lib/pkgconfig/quorvel-apply-response.pc"
cmake -DSOURCE_DIR="$root" -DREADELF=readelf "-DARTEFACTS=$artefacts" -P tests/versions/check_versions.cmake
cmake -S tests/consumer -B "$work/musl-consumer" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-musl-x86_64.cmake" \
  -DQuorvel_DIR="$linmusl/lib/cmake/Quorvel" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
cmake --build "$work/musl-consumer"
musl-gcc -Wall -Wextra -Werror tests/consumer/main.c \
  $(PKG_CONFIG_PATH="$linmusl/lib/pkgconfig" pkg-config --cflags --libs quorvel-apply-response quorvel-rescale) \
  -o "$work/musl-consumer/pkg-config-consumer"
for program in quorvel_consumer pkg-config-consumer; do
  readelf -d "$work/musl-consumer/$program" | grep -q 'Shared library: \[libc.so\]' || {
    echo "the musl consumer $program is not linked against musl" >&2; exit 1; }
  LD_LIBRARY_PATH="$linmusl/lib" /lib/ld-musl-x86_64.so.1 "$work/musl-consumer/$program" "$work"
done
lap "Linux musl tar.gz"

# ---- Windows zip, under Wine ------------------------------------------------
cmake -S tests/consumer -B "$work/win-consumer" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
  -DQuorvel_DIR="$win/lib/cmake/Quorvel" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
cmake --build "$work/win-consumer"
x86_64-w64-mingw32-gcc-win32 -std=c99 -Wall -Wextra -Werror -I"$win/include" \
  tests/consumer/main.c "$win/lib/Quorvel.ApplyResponse.lib" "$win/lib/Quorvel.Rescale.lib" \
  -o "$work/win-consumer/consumer_msvc_lib.exe"
# The DLLs beside the programs, straight from the package.
cp "$win/bin/Quorvel.ApplyResponse.dll" "$win/bin/Quorvel.Rescale.dll" "$work/win-consumer/"
wine_up "$work/prefix" "the Windows zip's programs under Wine are"
if [ "$wine" = yes ]; then
  (cd "$work/win-consumer" && wine quorvel_consumer.exe . && wine consumer_msvc_lib.exe .)
  # At 64x48, as the other packages' tools: under Wine the demo takes 0.6 s
  # there and 90 s at 160x112, a size stage 40 runs from the same sources
  # (tool.demo).
  (cd "$work" && wine "$win/bin/quorvel-hdr.exe" demo --size 64x48 --out win-demo) | tr -d '\r'
  for picture in merged.hdr contact-sheet.png exposure-0.png exposure-1.png; do
    [ -s "$work/win-demo/$picture" ] || { echo "quorvel-hdr.exe demo wrote no $picture" >&2; exit 1; }
  done
  # The EXIF exposure times, read by the tool's own reader there too.
  (cd "$work" && wine "$win/bin/quorvel-hdr.exe" merge -o win-timed timed-0.png timed-1.png) |
    tr -d '\r' | tee "$work/win-timed.txt"
  grep -q "timed-1.png  *1/120 s" "$work/win-timed.txt"
  # And --version says what this build lacks.
  (cd "$work" && wine "$win/bin/quorvel-hdr.exe" --version) | tr -d '\r' | tee "$work/win-version.txt"
  grep -qx "  EXIF exposure times: read (JPEG APP1, PNG eXIf)" "$work/win-version.txt"
  grep -qx "  OpenEXR (.exr): written (the tool's own writer, ZIP); not read" "$work/win-version.txt"
  lap "Windows zip under Wine"
fi

# ---- Linux tar.gz ------------------------------------------------------------
cmake -S tests/consumer -B "$work/tgz-consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$lin" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
cmake --build "$work/tgz-consumer"
"$work/tgz-consumer/quorvel_consumer" "$work"
# The archive's own tool, from another folder, nothing naming the libraries:
# its run path ($ORIGIN/../lib/...) must find the archive's copies.
(cd "$work" && env -u QUORVEL_LIB_DIR LD_DEBUG=libs "$lin/bin/quorvel-hdr" demo \
   --size 64x48 --out tgz-demo --quiet) 2> "$work/tgz-loader.txt"
for library in libQuorvel.ApplyResponse libQuorvel.Rescale; do
  grep -q "calling init: $lin/bin/../lib/x86_64-linux-gnu/$library.so" "$work/tgz-loader.txt" || {
    echo "the tar.gz's quorvel-hdr did not load its own $library" >&2
    grep "$library" "$work/tgz-loader.txt" >&2 || true; exit 1; }
done
[ -s "$work/tgz-demo/contact-sheet.png" ] || { echo "the tar.gz's quorvel-hdr wrote no contact sheet" >&2; exit 1; }
# Its EXIF times, and a damaged picture's error: thrown, caught and told
# (the C++ runtime's unwinder, linked in, finds its frames).
(cd "$work" && "$lin/bin/quorvel-hdr" merge -o tgz-timed timed-0.png timed-1.png) | tee "$work/tgz-timed.txt"
grep -q "timed-1.png  *1/120 s" "$work/tgz-timed.txt"
head -c 300 "$work/tgz-demo/exposure-0.png" > "$work/cut.png"
status=0
(cd "$work" && "$lin/bin/quorvel-hdr" resize cut.png cut-small.png --width 8) 2> "$work/cut.txt" || status=$?
cat "$work/cut.txt"
[ "$status" = 1 ] && grep -q "cannot read cut.png: damaged" "$work/cut.txt" || {
  echo "the tar.gz's quorvel-hdr gave exit $status on a damaged picture" >&2; exit 1; }
"$lin/bin/quorvel-hdr" --version | grep -qx "  OpenEXR (.exr): written (the tool's own writer, ZIP); not read"
lap "Linux tar.gz"

# ---- Linux .deb, installed -----------------------------------------------------
if dpkg-query -W -f='${Status}' quorvel 2> /dev/null | grep -q "install ok installed"; then
  echo "a quorvel package was left installed; purging it first"
  dpkg --purge quorvel
fi
# dpkg -i installs no dependencies: what the package depends on comes first.
mapfile -t depends < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g')
bash scripts/install-deps.sh "${depends[@]}"
deb_installed=yes
dpkg -i "$deb"
ldconfig -p | grep -q "libQuorvel.Rescale.so.${version%%.*} " || {
  echo "the installed libraries are not in the linker cache" >&2; exit 1; }
consumer=$work/deb-consumer
mkdir -p "$consumer"
cc -Wall -Wextra -Werror tests/consumer/main.c \
  $(pkg-config --cflags --libs quorvel-apply-response quorvel-rescale) -o "$consumer/pkg-config-consumer"
"$consumer/pkg-config-consumer" "$work"
cmake -S tests/consumer -B "$consumer/cmake" -G Ninja -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
cmake --build "$consumer/cmake"
"$consumer/cmake/quorvel_consumer" "$work"
[ "$(command -v quorvel-hdr)" = /usr/bin/quorvel-hdr ]
# (dpkg leaves manual pages out where its configuration excludes them.)
if ! grep -qsr "path-exclude=/usr/share/man" /etc/dpkg/dpkg.cfg.d; then
  [ -s /usr/share/man/man1/quorvel-hdr.1.gz ] || { echo "the .deb installed no manual page" >&2; exit 1; }
fi
(cd "$work" && quorvel-hdr demo --size 160x112 --out deb-demo)
for picture in merged.hdr contact-sheet.png exposure-0.png; do
  [ -s "$work/deb-demo/$picture" ] || { echo "quorvel-hdr demo wrote no $picture" >&2; exit 1; }
done
# OpenEXR, in the .deb's tool, reads the .exr files the tools without it
# write with their own writer.
for exr in "$work/tgz-demo/merged.exr" "$work/tgz64-demo/merged.exr" "$work/win-demo/merged.exr"; do
  if [ "$exr" = "$work/win-demo/merged.exr" ] && [ "$wine" != yes ]; then continue; fi
  quorvel-hdr tonemap -q --force "$exr" "$work/exr-check.png"
done
dpkg --purge quorvel
deb_installed=no
[ ! -e /$libdir/libQuorvel.Rescale.so.${version%%.*} ] || { echo "the purge left the libraries behind" >&2; exit 1; }
lap "Linux .deb installed, used and purged"
