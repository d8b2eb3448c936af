#!/usr/bin/env bash
# Builds the benchmarks (Release) and measures the full workloads W1 .. W9,
# each repeated, and prints the table of medians. The repetitions of all
# benchmarks are interleaved in random order, so that a busy spell on a
# shared machine spreads over every figure instead of spoiling a few.
#   bash bench/run.sh                  full workloads, 5 repetitions
#   bash bench/run.sh --quick          the quick variants (small machines)
# Further arguments go to the benchmark binary, e.g.
#   bash bench/run.sh --benchmark_filter='^W1_' --benchmark_repetitions=9
# as do Google Benchmark's variables, BENCHMARK_REPETITIONS among them:
#   BENCHMARK_MIN_TIME=0.01 BENCHMARK_REPETITIONS=1 bash bench/run.sh --quick
# The table is also written to $build/bench-summary.md.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVEL_BUILD_DIR:-build}
filter='^W'
if [ "${1:-}" = "--quick" ]; then filter='^quick/'; shift; fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
else
  # Configured again (keeping its settings), so that OpenCV installed since
  # the folder was made is found and measured.
  cmake -S . -B "$build" > /dev/null
fi
cmake --build "$build" --target quorvel_bench
# Google Benchmark takes its flags from the environment too
# (BENCHMARK_MIN_TIME, ...); the repetitions given here follow suit.
"$build/bench/quorvel_bench" --benchmark_filter="$filter" \
  --benchmark_repetitions="${BENCHMARK_REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --summary_out="$build/bench-summary.md" "$@"
