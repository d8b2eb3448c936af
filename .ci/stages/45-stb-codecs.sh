#!/usr/bin/env bash
# quorvel-hdr as tools/README.md describes it without libspng and TurboJPEG
# (-DQUORVEL_HDR_FAST_CODECS=OFF): stb reads and writes PNG and JPEG. The
# rest of CI builds the fast codecs, so this build and the tool's own tests
# are all that keep the fallback working.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh build-essential cmake ninja-build pkg-config libgtest-dev \
  libstb-dev libexif-dev
build=build-stb-codecs
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON \
  -DQUORVEL_HDR_FAST_CODECS=OFF
grep -q "QUORVEL_HDR_HAVE_SPNG=0" "$build/build.ninja" &&
  grep -q "QUORVEL_HDR_HAVE_TURBOJPEG=0" "$build/build.ninja" || {
  echo "the build without fast codecs still uses libspng or TurboJPEG" >&2; exit 1; }
cmake --build "$build" --parallel "$(nproc)" --target tool_cli_tests
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
  -R '^(DemoTest|ErrorsTest|HostArithmeticTest|MergeTest|PictureFilesTest|ResizeTest)\.'
