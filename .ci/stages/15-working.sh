#!/usr/bin/env bash
# The README's "Working on the code" commands, verbatim, on the build that
# scripts/test.sh left in build/: the incremental rebuild runs as written;
# each ctest line (one test group, the labelled multi-GiB cases, the bit
# checks of the fast paths) lists what it selects instead of running it,
# and must select some test. Running them again would prove nothing more:
# scripts/test.sh has just run every case of that build, the large ones and
# these groups among them, and failed on any of them.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" working
# The snippets' ctest, with -N (list the selection) added; a line that
# selects nothing fails here, where a run of it would pass silently.
ctest() {
  local listing
  listing=$(command ctest "$@" -N 2>&1)
  echo "$listing"
  grep -q '^Total Tests: [1-9]' <<< "$listing" || {
    echo "a README command selected no test: ctest $*" >&2; return 1; }
}
export -f ctest
for name in working check-bits; do
  bash -ex "$(snippet "$name")"
done
lap "README commands"
