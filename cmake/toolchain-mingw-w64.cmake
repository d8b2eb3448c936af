# Cross build of the Windows DLLs with Debian's mingw-w64 compilers: x86-64
# by default,
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
# and 32-bit x86 through cmake/toolchain-mingw-w64-i686.cmake, which sets
# QUORVEL_MINGW_ARCH to i686 and includes this file.
#
# The win32 thread model is taken explicitly: the libraries start no threads,
# and the posix flavour would tie the DLLs to libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT QUORVEL_MINGW_ARCH)
  set(QUORVEL_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${QUORVEL_MINGW_ARCH})

set(QUORVEL_MINGW_PREFIX ${QUORVEL_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVEL_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${QUORVEL_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${QUORVEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Windows x64 ABI only promises 16-byte stack alignment (32-bit Windows
# only 4, see cmake/QuorvelFlags.cmake) and MinGW GCC
# cannot realign the stack for 32-byte AVX spills (GCC bug 54412): it would
# spill with vmovaps/vmovdqa to addresses that are not 32-byte aligned. The
# assembler is told to encode every aligned vector move as its unaligned
# twin, which is as fast on aligned data and never faults. It changes no
# arithmetic, so it is safe for every source, not only the AVX2 ones.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The DLLs and the host programs carry their own copy of the GCC runtime, so
# they need nothing beyond the system DLLs (KERNEL32, msvcrt).
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# CTest and gtest_discover_tests run the cross-built programs under Wine
# (packages wine and wine64, or wine32 for the 32-bit build, in a prefix made
# with WINEARCH=win32) when it is installed.
find_program(QUORVEL_WINE wine)
if(QUORVEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_WINE})
endif()
