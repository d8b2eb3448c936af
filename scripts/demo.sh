#!/usr/bin/env bash
# Builds the libraries and the sample host, then runs the built-in sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev libbenchmark-dev
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF
cmake --build build-demo --parallel "$(nproc)"
if [ -x build-demo/tools/quorvel-hdr ]; then
  build-demo/tools/quorvel-hdr demo "$@"
else
  echo "Built the libraries in build-demo/ (the sample host is not part of this tree yet)."
fi
