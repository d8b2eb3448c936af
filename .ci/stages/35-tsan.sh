#!/usr/bin/env bash
# The concurrency test under ThreadSanitizer: many threads calling all three
# exports at once must race on nothing and agree with serial calls.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" tsan
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev libbenchmark-dev
source .ci/instrumented-build.bash
build=build-tsan
configure_instrumented "$build" "-fsanitize=thread -g" thread
cmake --build "$build" --parallel "$jobs" --target concurrency_exports_test
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
test_binary="$build/tests/concurrency/concurrency_exports_test"
# ThreadSanitizer cannot map its shadow memory under the high address-space
# randomisation of newer kernels; without randomisation it always can.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  setarch "$(uname -m)" -R "$test_binary"
else
  "$test_binary"
fi
