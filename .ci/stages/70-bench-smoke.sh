#!/usr/bin/env bash
# Benchmark smoke test: the quick benchmark commands of bench/README.md and
# tools/bench/README.md, verbatim, on the build scripts/test.sh left in
# build/ (Release, warnings as errors; configured again, as the commands do,
# once they have installed OpenCV, so the benchmarks are built against it
# here): every quick workload of the exports beside OpenCV, and the host's
# workflow_bench on its small series, its accuracy tables and its speed
# cases. So a benchmark that no longer builds or runs, or a README command
# that no longer works, shows up here. CI machines are small and shared:
# the figures printed here are not the ones to quote, and each case is
# measured once for as short a time as Google Benchmark allows
# (BENCHMARK_MIN_TIME, BENCHMARK_REPETITIONS), which runs every case.
#
# OpenCV comes from Debian's per-module packages (core, imgproc, photo):
# libopencv-dev would pull in several hundred packages (GUI toolkits, VTK,
# video codecs) that the benchmarks never use.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" bench
bash scripts/install-deps.sh build-essential cmake ninja-build

bench_quick=$(snippet bench-quick)
workflow_bench=$(snippet workflow-bench)
resize_bench=$(snippet resize-bench)
# (Alone, without the build of scripts/test.sh, the stage makes the folder.)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON > /dev/null
export BENCHMARK_MIN_TIME=0.01 BENCHMARK_REPETITIONS=1

output=$(bash -e "$bench_quick" 2>&1) || { echo "$output"; exit 1; }
echo "$output"
lap "bench/README.md's quick benchmarks"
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
workflow=$(bash -e "$workflow_bench" 2>&1) || { echo "$workflow"; exit 1; }
echo "$workflow"
lap "tools/bench/README.md's quick workflow bench"
if grep -q "ERROR OCCURRED" <<<"$workflow"; then
  echo "benchmark smoke: a workflow benchmark failed" >&2
  exit 1
fi
grep -q "^Exact: quorvel" <<<"$workflow" || {
  echo "benchmark smoke: the workflow's accuracy tables are incomplete" >&2; exit 1; }
for step in align calibrate_debevec merge total; do
  for who in quorvel opencv; do
    grep -q "^quick/workflow_${step}_.*/${who}/" <<<"$workflow" || {
      echo "benchmark smoke: no workflow figure for ${step} (${who})" >&2; exit 1; }
  done
done

# The reductions on a zone plate: every method must have its row, Pillow's
# from the script's files.
zone=$(bash -e "$resize_bench" 2>&1) || { echo "$zone"; exit 1; }
echo "$zone"
lap "tools/bench/README.md's zone plate bench"
for method in "quorvel-hdr resize (box" "quorvel-hdr resize --exact" "OpenCV INTER_AREA" "Pillow LANCZOS"; do
  grep -qF "| $method" <<<"$zone" || {
    echo "benchmark smoke: no zone plate figure for $method" >&2; exit 1; }
done
