#!/usr/bin/env bash
# Main job: installs what is missing, builds the libraries and the sample
# host, and runs the built-in sample. Pictures land in out/demo/.
#   bash scripts/demo.sh                 (extra arguments go to quorvel-hdr demo,
#                                         e.g. --size 1920x1280)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build-essential cmake ninja-build pkg-config \
  libstb-dev libexif-dev libspng-dev libturbojpeg0-dev libeigen3-dev libopenexr-dev
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF
cmake --build build-demo --parallel "$(nproc)"
# The demo's own outputs are refreshed on every run; nothing else is touched.
build-demo/tools/quorvel-hdr demo --out out/demo --force "$@"
echo "Open out/demo/contact-sheet.png for the series and the result side by side."
