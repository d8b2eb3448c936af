#!/usr/bin/env bash
# The README's "Working on the code" commands, verbatim, on the build that
# scripts/test.sh left in build/: an incremental rebuild, one test group,
# the labelled multi-GiB cases and the bit checks of the fast paths.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in working check-bits; do
  bash .ci/readme-snippet.sh "$name" > "$work/$name.sh"
  # A command that selects no test would pass silently; every ctest line
  # here must run some.
  bash -ex "$work/$name.sh" 2>&1 | tee "$work/$name.log"
  if grep -q "No tests were found" "$work/$name.log"; then
    echo "a README command selected no test" >&2
    exit 1
  fi
done
