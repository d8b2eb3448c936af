#!/usr/bin/env bash
# Installed package: installs into a fresh prefix, checks the versioned
# libraries, then builds and runs, as a user would, the consumer project
# (find_package) and the README's CMake and pkg-config snippets against it.
set -euo pipefail
source "$(dirname "$0")/../lib.bash" install
bash scripts/install-deps.sh build-essential cmake ninja-build pkg-config libgtest-dev

prefix=$work/prefix
# The README's install commands, verbatim but for the prefix, in a clean
# copy of the tree so that nothing built before can help.
copy_tree "$work/tree"
bash .ci/readme-snippet.sh install | sed "s|/opt/quorvel|$prefix|g" > "$work/install.sh"
(cd "$work/tree" && bash -ex "$work/install.sh")
lap "build and install"

for library in Quorvel.ApplyResponse Quorvel.Rescale; do
  so=$prefix/lib/lib$library.so
  [ -L "$so" ] && [ -L "$so.1" ] && [ -f "$so.1.0.0" ] || {
    echo "$so is not installed with its versioned names" >&2; exit 1; }
  dynamic=$(readelf -d "$so.1.0.0")
  grep -q "Library soname: \[lib$library.so.1\]" <<< "$dynamic" || {
    echo "$so.1.0.0 lacks the SONAME lib$library.so.1" >&2; exit 1; }
done
for header in quorvel_common.h apply_response.h rescale.h; do
  [ -f "$prefix/include/quorvel/$header" ] || { echo "$header is not installed" >&2; exit 1; }
done

cmake -S tests/consumer -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
cmake --build "$work/consumer"
"$work/consumer/quorvel_consumer" "$work"
# The version file turns down a later major version.
mkdir -p "$work/too-new"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(TooNew NONE)\nfind_package(Quorvel 2.0 REQUIRED)\n' \
  > "$work/too-new/CMakeLists.txt"
if cmake -S "$work/too-new" -B "$work/too-new/build" -DCMAKE_PREFIX_PATH="$prefix" \
     > "$work/too-new.log" 2>&1; then
  echo "find_package(Quorvel 2.0) accepted version 1" >&2; exit 1
fi
lap "consumer project"

# The README's snippets, verbatim.
snippet=$work/snippet
mkdir -p "$snippet"
bash .ci/readme-snippet.sh c > "$snippet/main.c"
{ echo "cmake_minimum_required(VERSION 3.16)"; echo "project(Snippet C)";
  bash .ci/readme-snippet.sh cmake; } > "$snippet/CMakeLists.txt"
cmake -S "$snippet" -B "$snippet/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
cmake --build "$snippet/build"
"$snippet/build/resize" | tee "$snippet/cmake.out"
grep -qx "first pixel: 255 0 0" "$snippet/cmake.out"
bash .ci/readme-snippet.sh merge > "$snippet/merge.c"
cc -Wall -Wextra -Werror -c "$snippet/merge.c" -I "$prefix/include" -o "$snippet/merge.o"
bash .ci/readme-snippet.sh pkg-config | sed "s|/opt/quorvel|$prefix|g" > "$snippet/build.sh"
(cd "$snippet" && bash -e build.sh && ./resize) | tee "$snippet/pkg-config.out"
grep -qx "first pixel: 255 0 0" "$snippet/pkg-config.out"
lap "README snippets"
