# Sourced by the stages that build the tree with sanitizers (not a stage).
#   configure_instrumented <build folder> "<compile flags>" <sanitizers to link> [cmake args...]
# Configures a fresh build folder with the flags on every C and C++ file and
# the sanitizer runtimes linked into every binary and shared library.
configure_instrumented() {
  local build=$1 flags=$2 link=$3
  shift 3
  rm -rf "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$link" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$link" "$@"
}
jobs=${QUORVEL_JOBS:-$(nproc)}
