#!/usr/bin/env bash
# Prints the code block that follows "<!-- snippet: NAME -->" in whichever
# of the project's documents holds it, so that CI builds and runs the very
# snippets users copy.
#   .ci/readme-snippet.sh NAME > file
set -euo pipefail
name=$1
top="$(dirname "$0")/.."
docs=("$top/README.md" "$top"/docs/*.md "$top"/tools/README.md "$top"/bindings/README.md "$top"/bench/README.md "$top"/tools/bench/README.md)
marker="<!-- snippet: $name -->"
holder=$(grep -l -x -F -- "$marker" "${docs[@]}" 2>/dev/null | head -n 1 || true)
if [ -z "$holder" ]; then
  echo "no document has the snippet $marker" >&2
  exit 1
fi
awk -v marker="$marker" '
  $0 == marker { found = 1; next }
  found == 1 && /^```/ { found = 2; next }
  found == 2 && /^```/ { done = 1; exit }
  found == 2 { print }
  END { if (!done) { print "unterminated snippet " marker | "cat 1>&2"; exit 1 } }
' "$holder"
