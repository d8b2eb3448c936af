#!/usr/bin/env bash
# Benchmark smoke test: builds the benchmarks and runs every quick workload
# once (a few seconds), with OpenCV beside them, so that a benchmark that no
# longer builds or runs shows up here; and the host's workflow_bench
# (tools/bench/) on its small series, both its speed cases and its accuracy
# tables. CI machines are small and shared: the
# figures printed here are not the ones to quote.
#
# OpenCV comes from Debian's per-module packages (core, imgproc, photo):
# libopencv-dev would pull in several hundred packages (GUI toolkits, VTK,
# video codecs) that the benchmarks never use.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev \
  libbenchmark-dev libopencv-photo-dev pkg-config libstb-dev libexif-dev libeigen3-dev \
  libopenexr-dev
build=${QUORVEL_BENCH_BUILD_DIR:-build-bench-smoke}
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON
cmake --build "$build" --parallel "$(nproc)" --target quorvel_bench workflow_bench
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
# The workflow: every quick case must have run without an error, and the
# accuracy tables must have been measured in full (their goals are reported,
# not enforced: the figures of a small series are not the ones to quote).
workflow=$("$build/tools/bench/workflow_bench" --quick --benchmark_min_time=0.01 2>&1) ||
  { echo "$workflow"; exit 1; }
echo "$workflow"
if grep -q "ERROR OCCURRED" <<<"$workflow"; then
  echo "benchmark smoke: a workflow benchmark failed" >&2
  exit 1
fi
for step in align calibrate_debevec merge total; do
  for who in quorvel opencv; do
    grep -q "^quick/workflow_${step}_.*/${who}/" <<<"$workflow" || {
      echo "benchmark smoke: no workflow figure for ${step} (${who})" >&2; exit 1; }
  done
done
"$build/tools/bench/workflow_bench" --accuracy --quick
rm -rf "$build"
