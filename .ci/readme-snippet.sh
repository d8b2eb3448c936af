#!/usr/bin/env bash
# Prints the code block that follows "<!-- snippet: NAME -->" in README.md,
# so that CI builds and runs the very snippets users copy.
#   .ci/readme-snippet.sh NAME > file
set -euo pipefail
name=$1
readme="$(dirname "$0")/../README.md"
awk -v marker="<!-- snippet: $name -->" '
  $0 == marker { found = 1; next }
  found == 1 && /^```/ { found = 2; next }
  found == 2 && /^```/ { done = 1; exit }
  found == 2 { print }
  END { if (!done) { print "README.md has no snippet " marker | "cat 1>&2"; exit 1 } }
' "$readme"
