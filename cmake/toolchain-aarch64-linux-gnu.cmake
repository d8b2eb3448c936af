# Cross build for Linux on 64-bit Arm with Debian's toolchain
# (g++-aarch64-linux-gnu), run under user-mode emulation (qemu-user-static).
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
#
# AArch64 always has NEON (Advanced SIMD): the NEON kernels need no flag and
# no run-time check. The build's -ffp-contract=off (QuorvelFlags.cmake)
# keeps every NEON multiply and add two roundings, as on x86.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUORVEL_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUORVEL_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVEL_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their own C++ runtime, so that the packaged tool needs
# nothing on the target but glibc (the libraries need no C++ runtime at all).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# CTest and gtest_discover_tests run the programs under qemu, which finds
# the target's loader and C runtime in Debian's cross sysroot.
find_program(QUORVEL_QEMU_AARCH64 qemu-aarch64-static)
if(QUORVEL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_QEMU_AARCH64} -L /usr/${QUORVEL_CROSS_PREFIX})
endif()
