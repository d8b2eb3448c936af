# Cross build of the 32-bit x86 Windows DLLs (win-x86) with Debian's
# g++-mingw-w64-i686; everything else as for x86-64:
#   cmake -S . -B build-windows-x86 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-i686.cmake
set(QUORVEL_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
