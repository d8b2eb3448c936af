#!/usr/bin/env bash
# Benchmark smoke test: builds the benchmarks and runs every quick workload
# once (a few seconds), with OpenCV beside them, so that a benchmark that no
# longer builds or runs shows up here. CI machines are small and shared: the
# figures printed here are not the ones to quote.
#
# OpenCV comes from Debian's per-module packages (core, imgproc, photo):
# libopencv-dev would pull in several hundred packages (GUI toolkits, VTK,
# video codecs) that the benchmarks never use.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev \
  libbenchmark-dev libopencv-photo-dev
build=${QUORVEL_BENCH_BUILD_DIR:-build-bench-smoke}
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON
cmake --build "$build" --parallel "$(nproc)" --target quorvel_bench
output=$("$build/bench/quorvel_bench" --benchmark_filter='^quick/' \
  --benchmark_min_time=0.01 2>&1) || { echo "$output"; exit 1; }
echo "$output"
if grep -q "ERROR OCCURRED" <<<"$output"; then
  echo "benchmark smoke: a benchmark failed" >&2
  exit 1
fi
# Every quick workload must have produced a figure of its own and OpenCV's
# (on one thread and at its default thread count).
for id in W1 W2 W3 W4 W5 W6 W7 W8 W9; do
  for who in quorvel quorvel_no_callback opencv opencv_default_threads; do
    if ! grep -q "^quick/${id}_.*/${who}/" <<<"$output"; then
      echo "benchmark smoke: no figure for quick ${id} (${who})" >&2
      exit 1
    fi
  done
done
grep -q "^quick/W6_.*/io_limit/" <<<"$output" || {
  echo "benchmark smoke: no I/O limit for quick W6" >&2; exit 1; }
# Memory is measured through /proc, which a sandbox may not let a process
# write to; then the figures are missing, which is worth a word but not a
# failure.
grep -q "peak_MiB" <<<"$output" ||
  echo "benchmark smoke: no memory figures (is /proc/self/clear_refs writable?)" >&2
rm -rf "$build"
