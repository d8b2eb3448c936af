#!/usr/bin/env bash
# quorvel-hdr as tools/README.md describes it without libspng and TurboJPEG
# (-DQUORVEL_HDR_FAST_CODECS=OFF): stb reads and writes PNG and JPEG. The
# rest of CI builds the fast codecs, so this build and the tool's own tests
# are all that keep the fallback working; the damaged pictures' tests check
# that it refuses and salvages them as the fast codecs do. Then the manual's
# commands, verbatim, with this build's quorvel-hdr on the PATH.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" stb-codecs
bash scripts/install-deps.sh build-essential cmake ninja-build pkg-config libgtest-dev \
  libstb-dev libexif-dev libeigen3-dev libopenexr-dev
build=build-stb-codecs
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON \
  -DQUORVEL_HDR_FAST_CODECS=OFF
grep -q "QUORVEL_HDR_HAVE_SPNG=0" "$build/build.ninja" &&
  grep -q "QUORVEL_HDR_HAVE_TURBOJPEG=0" "$build/build.ninja" || {
  echo "the build without fast codecs still uses libspng or TurboJPEG" >&2; exit 1; }
cmake --build "$build" --parallel "$(nproc)" --target tool_cli_tests
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
  -R '^(CommandLineTest|DamagedPicturesTest|DemoTest|ErrorsTest|ExposureTimesTest|FuseTest|HostArithmeticTest|HostilePicturesTest|MergeTest|NonFiniteTest|OutputSafetyTest|PictureFilesTest|PictureTagsTest|ResizeTest|WorkflowTest)\.'

lap "build and the tool's tests"
export PATH=$PWD/$build/tools:$PATH
for name in tool-tour tool-lenient tool-workflow; do
  (cd "$work" && bash -ex "$(snippet "$name")") > "$work/$name.log" 2>&1 || {
    cat "$work/$name.log"; echo "tools/README.md's $name commands failed" >&2; exit 1; }
done
grep -q "^quorvel-hdr: warning: out/cut.png is damaged (cut short inside chunk IDAT; [0-9]* of 256 rows read" \
  "$work/tool-lenient.log" || { cat "$work/tool-lenient.log"; echo "no warning for the cut PNG" >&2; exit 1; }
[ -s "$work/out/cut-half.png" ] && [ -s "$work/out/merged-small.hdr" ] &&
  [ -s "$work/out/film-local.png" ] && [ -s "$work/out/film-small.exr" ] && [ -s "$work/out/film-fused.png" ]
