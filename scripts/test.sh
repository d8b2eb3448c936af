#!/usr/bin/env bash
# Builds everything from scratch and runs every test.
#   bash scripts/test.sh            (build folder: build/)
# Extra CMake arguments may follow, e.g. -DQUORVEL_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev libbenchmark-dev \
  pkg-config libstb-dev libexif-dev libspng-dev libturbojpeg0-dev libeigen3-dev libopenexr-dev
build=${QUORVEL_BUILD_DIR:-build}
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
