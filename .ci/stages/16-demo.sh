#!/usr/bin/env bash
# The README's main job, as its first line gives it: scripts/demo.sh builds
# the tree without tests and runs the sample host's demo, which must leave
# its pictures in out/demo/.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" demo
command=$(sed -n '3p' README.md)
case "$command" in
  "    bash scripts/demo.sh "*) ;;
  *) echo "README's first command is no longer 'bash scripts/demo.sh': $command" >&2; exit 1 ;;
esac
rm -rf build-demo out/demo
bash scripts/demo.sh
lap "scripts/demo.sh"
for picture in contact-sheet.png preview.png merged.hdr merged.radiance; do
  [ -s "out/demo/$picture" ] || { echo "the demo left no out/demo/$picture" >&2; exit 1; }
done
rm -rf build-demo out/demo
