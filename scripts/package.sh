#!/usr/bin/env bash
# Release packages, each made by CPack from a clean release build, each with
# its SHA-256 sum beside it (PACKAGE.sha256):
#   out/packages/quorvel-<version>-win64.zip         (cross-built with mingw-w64)
#   out/packages/quorvel-<version>-win32.zip         (the same for 32-bit x86)
#   out/packages/quorvel-<version>-linux-x86_64.tar.gz (its tool for glibc 2.17 and later)
#   out/packages/quorvel_<version>_amd64.deb
#   out/packages/quorvel-<version>-linux-aarch64.tar.gz (cross-built for ARM64)
#   out/packages/quorvel_<version>_arm64.deb
#   out/packages/quorvel-<version>-linux-musl-x86_64.tar.gz (built for musl)
#   bash scripts/package.sh            (every platform)
#   bash scripts/package.sh linux      (or: windows, windows-x86, arm64, musl)
# QUORVEL_PACKAGE_REUSE="PLATFORM=FOLDER ..." packages existing builds of
# this tree instead of fresh ones (CI's Windows stages hand over the trees
# they have just built and tested): each is configured again for packaging,
# tests off, and builds only what that changes.
set -euo pipefail
cd "$(dirname "$0")/.."
platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(linux windows windows-x86 arm64 musl)
out=$PWD/out/packages
mkdir -p "$out"

for platform in "${platforms[@]}"; do
  build=build-package-$platform
  case $platform in
    linux)
      # dpkg-dev has dpkg-shlibdeps, which with file works out the Depends;
      # help2man makes the manual page, which the packages must carry.
      bash scripts/install-deps.sh build-essential cmake ninja-build pkg-config \
        libstb-dev libspng-dev libturbojpeg0-dev libeigen3-dev libopenexr-dev \
        dpkg-dev file help2man
      configure=(-DCMAKE_INSTALL_PREFIX=/usr -DQUORVEL_HDR_MANUAL=ON) ;;
    windows)
      bash scripts/install-deps.sh cmake ninja-build g++-mingw-w64-x86-64 libstb-dev libeigen3-dev
      configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake) ;;
    windows-x86)
      bash scripts/install-deps.sh cmake ninja-build g++-mingw-w64-i686 libstb-dev libeigen3-dev
      configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-i686.cmake) ;;
    arm64)
      # qemu runs the cross-built tool for help2man's manual page.
      bash scripts/install-deps.sh cmake ninja-build pkg-config g++-aarch64-linux-gnu \
        qemu-user-static libstb-dev libeigen3-dev dpkg-dev file help2man
      # Debian's multiarch folder, which CMake picks by itself only natively.
      configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib/aarch64-linux-gnu
        -DQUORVEL_HDR_MANUAL=ON -DQUORVEL_HDR_PORTABLE=ON) ;;
    musl)
      # The libraries alone, in lib/ (the toolchain builds neither the tool
      # nor the tests).
      bash scripts/install-deps.sh cmake ninja-build musl-tools
      configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-musl-x86_64.cmake
        -DCMAKE_INSTALL_LIBDIR=lib) ;;
    *) echo "unknown platform $platform (linux, windows, windows-x86, arm64 or musl)" >&2; exit 2 ;;
  esac
  for pair in ${QUORVEL_PACKAGE_REUSE:-}; do
    [ "${pair%%=*}" != "$platform" ] || build=${pair#*=}
  done
  [ "$build" != "build-package-$platform" ] || rm -rf "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF "${configure[@]}"
  cmake --build "$build" --parallel "$(nproc)"
  if [ "$platform" = linux ]; then
    # The .deb's tool uses Debian 12's codecs, which its Depends name; the
    # tar.gz gets the portable tool (glibc 2.17 and later, stb codecs, no
    # OpenEXR), from a build of its own.
    (cd "$build" && cpack -G DEB -B "$PWD/packages")
    rm -rf "$build-portable"
    cmake -S . -B "$build-portable" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF "${configure[@]}" -DQUORVEL_HDR_PORTABLE=ON
    cmake --build "$build-portable" --parallel "$(nproc)"
    made=$PWD/$build/packages
    (cd "$build-portable" && cpack -G TGZ -B "$made")
  else
    (cd "$build" && cpack -B "$PWD/packages")
  fi
  # Each package with its SHA-256 sum beside it (PACKAGE.sha256, checked by
  # 'sha256sum -c' in that folder).
  for package in "$build"/packages/*.zip "$build"/packages/*.tar.gz "$build"/packages/*.deb; do
    [ -f "$package" ] || continue
    cp "$package" "$package.sha256" "$out/"
    echo "made $out/$(basename "$package") and its .sha256"
  done
done
