#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# stopping at the first error. The multi-GiB cases (label "large", names
# ending in _Large) are left to the plain build, and so are the bindings'
# tests: an instrumented library cannot be loaded into an interpreter or a
# runtime that was not started with the sanitizer's runtime.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" sanitizers
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev
source .ci/instrumented-build.bash
build=build-sanitizers
# float-cast-overflow is not part of GCC's -fsanitize=undefined; an
# unchecked float-to-integer conversion is exactly what it catches.
flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
# -O1, as the sanitizers' own manuals advise, and line tables only (-g1: a
# report still names the function, file and line of every frame) build in
# half the time of -O2 -g. The benchmarks are not built: no test runs them,
# and the plain build compiles them with warnings as errors.
configure_instrumented "$build" "$flags" address,undefined \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DQUORVEL_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$jobs"
lap "build"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" \
  --label-exclude large --exclude-regex '_Large|^bindings\.'
lap "suite"
