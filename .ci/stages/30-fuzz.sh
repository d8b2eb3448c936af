#!/usr/bin/env bash
# Fuzzes each export with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer for a bounded time, starting from the committed
# seed corpus; then each again in the fault build, where allocations and
# stream operations chosen from the input fail. Any finding (crash, sanitizer
# report, broken invariant, leak, timeout) fails the stage and leaves the
# input in build-fuzz/findings/.
#   QUORVEL_FUZZ_SECONDS   time per target (default 30; half that for the
#                          fault builds and the picture readers); the
#                          targets run side by side, as many at once as
#                          there are cores. The default is what CI's whole
#                          run can spend on two cores within its half hour
#                          (it was 60); fuzz longer locally.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev clang-14 libclang-rt-14-dev \
  pkg-config libstb-dev libexif-dev libspng-dev libturbojpeg0-dev libopenexr-dev
seconds=${QUORVEL_FUZZ_SECONDS:-30}
source .ci/instrumented-build.bash
build=build-fuzz
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
export CC=clang-14 CXX=clang++-14
configure_instrumented "$build" "$flags" \
  address,undefined -DQUORVEL_BUILD_FUZZERS=ON
targets=(merge rescale_byte rescale_single merge_faults rescale_byte_faults rescale_single_faults
  picture_readers picture_readers_stb)
cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/fuzz_}"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/findings"
# fuzz_one TARGET: fuzzes it for its time, prints a line of what it did, and
# fails on a finding.
fuzz_one() {
  local target=$1
  local work="$build/corpus-$target"
  mkdir -p "$work"
  local log="$build/fuzz-$target.log"
  local limit=$seconds
  local corpus=${target%_faults}
  # quorvel-hdr's readers: half the time, one corpus for both builds, and
  # allocations capped (no header may claim more than its file could hold).
  local extra=()
  case "$target" in
    *_faults) limit=$(( (seconds + 1) / 2 )) ;;
    picture_readers*) limit=$(( (seconds + 1) / 2 )); corpus=picture_readers
      extra=(-malloc_limit_mb=1024) ;;
  esac
  echo "fuzzing $target for ${limit}s"
  local status=0
  if ! "$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$corpus" "${extra[@]}" \
      -max_total_time="$limit" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/findings/$target-" -print_final_stats=1 \
      >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FINDING in $target: see $build/findings/"
    status=1
  fi
  local executions
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target: ${executions:-?} executions, $(ls "$work" | wc -l) inputs in the work corpus"
  return "$status"
}
# A libFuzzer process uses one core: the targets run side by side, one per
# core, each for its whole time (the limit is wall time, so each does the
# work it did alone). Their reports follow in the list's order.
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  { set +e; (set -e; fuzz_one "$target"); echo "$?" > "$build/fuzz-$target.status"; } \
    > "$build/fuzz-$target.report" 2>&1 &
done
wait
status=0
for target in "${targets[@]}"; do
  cat "$build/fuzz-$target.report"
  [ "$(cat "$build/fuzz-$target.status")" = 0 ] || status=1
done
exit "$status"
