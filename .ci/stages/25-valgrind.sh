#!/usr/bin/env bash
# Memcheck over a small case of each export on each way out (normal end,
# cancel in each pass, failed open, null path) and over the table of
# out-of-contract arguments: no error and no leak of any kind.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" valgrind
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev libbenchmark-dev valgrind
build=build-valgrind
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "${QUORVEL_JOBS:-$(nproc)}" --target robust_ways_out robust_bad_input_test
memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full
  --show-leak-kinds=all --track-origins=yes)
"${memcheck[@]}" --errors-for-leak-kinds=all "$build/tests/robust/robust_ways_out"
# Forked children (the file-size limit cases) leave through _exit with the
# test framework's memory still reachable; any other kind of leak, and any
# error, in parent or child fails the run.
"${memcheck[@]}" --errors-for-leak-kinds=definite,indirect,possible \
  "$build/tests/robust/robust_bad_input_test" --gtest_brief=1
