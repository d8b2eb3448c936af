#!/usr/bin/env bash
# Bindings: the .NET binding under mono and the Python binding under
# /usr/bin/python3 with NumPy and pytest, both against the Linux build and
# both repeating the C host program's calls bit for bit; then the README's
# C# and Python snippets.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
bash scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev \
  mono-mcs mono-runtime python3 python3-numpy python3-pytest

t0=$(date +%s)
lap() { echo "[bindings] $1: $(( $(date +%s) - t0 )) s"; t0=$(date +%s); }

build=build-bindings
rm -rf $build
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON
cmake --build $build --parallel "$(nproc)" \
  --target quorvel_apply_response quorvel_rescale quorvel_host_calls quorvel_dotnet_binding
lap "build"

# The host run is the fixture both binding tests compare with.
ctest --test-dir $build --output-on-failure -R '^(hosts|bindings)\.'
# Both must have been configured: a missing tool must not pass unnoticed.
configured=$(ctest --test-dir $build -N -L bindings)
for binding in python dotnet; do
  if ! grep -q "bindings\.$binding\b" <<< "$configured"; then
    echo "the $binding binding tests were not configured" >&2; exit 1
  fi
done
lap "binding tests"

snippets=$(mktemp -d)
trap 'rm -rf "$snippets"' EXIT
libs="$root/$build/merge:$root/$build/rescale"
bash .ci/readme-snippet.sh csharp > "$snippets/Program.cs"
mcs -nologo -warnaserror -unsafe -out:"$snippets/resize.exe" "$snippets/Program.cs" bindings/dotnet/Quorvel.cs
LD_LIBRARY_PATH=$libs mono "$snippets/resize.exe" | tee "$snippets/csharp.out"
grep -qx "first pixel: 255 0 0" "$snippets/csharp.out"
bash .ci/readme-snippet.sh python > "$snippets/example.py"
(cd "$snippets" && QUORVEL_LIB_DIR=$libs PYTHONPATH=$root/bindings/python \
  /usr/bin/python3 -B example.py) | tee "$snippets/python.out"
grep -qx "first pixel: 255 0 0" "$snippets/python.out"
lap "README snippets"
