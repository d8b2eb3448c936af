# Build of the libraries for Linux x86-64 with musl (Alpine and other musl
# distributions; .NET's linux-musl-x64, Python's musllinux), with Debian's
# musl-tools and the system's GCC:
#   cmake -S . -B build-musl -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-musl-x86_64.cmake
#
# musl-gcc.specs puts musl's headers, start files and libc in place of
# glibc's. Debian has no C++ runtime built for musl, and the libraries need
# none: they use only libstdc++'s header-only parts (<cstdint>, <cmath>,
# <type_traits>...), taken from GCC's own folders and searched before musl's
# C headers, as libstdc++'s #include_next wrappers expect. Programs that need
# the C++ runtime (the GoogleTest suite, quorvel-hdr) cannot be built here;
# the C host program (tests/hosts/host_cases.c) is built with musl-gcc.
#
# Not a cross build: the kernel runs musl programs through musl's loader
# (/lib/ld-musl-x86_64.so.1, Debian's musl package), so what is built here
# runs here.
set(QUORVEL_LINUX_LIBC musl)

set(QUORVEL_MUSL_GCC_SETTINGS /usr/lib/x86_64-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${QUORVEL_MUSL_GCC_SETTINGS})
  message(FATAL_ERROR "${QUORVEL_MUSL_GCC_SETTINGS} is missing: install musl-tools")
endif()
# The musl settings are part of the compiler commands themselves (CMake
# keeps them as CMAKE_<LANG>_COMPILER_ARG1), so that flags given on the
# command line (-DCMAKE_C_FLAGS=...) add to them and never drop them: a
# library linked against glibc by mistake would still build. For C++, the
# C++ headers of the GCC that compiles come too, the target's configuration
# folder beside the generic one.
execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE QUORVEL_GCC_MAJOR
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CMAKE_C_COMPILER gcc -specs=${QUORVEL_MUSL_GCC_SETTINGS})
set(CMAKE_CXX_COMPILER g++ -specs=${QUORVEL_MUSL_GCC_SETTINGS}
  -isystem /usr/include/c++/${QUORVEL_GCC_MAJOR}
  -isystem /usr/include/x86_64-linux-gnu/c++/${QUORVEL_GCC_MAJOR})
# libstdc++'s bits/os_defines.h tests glibc's version with __GLIBC_PREREQ,
# which musl does not define: no glibc of any version is there. (An option
# of the build, which CMake quotes for the shell, as the compiler command
# cannot be.)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-D__GLIBC_PREREQ(major,minor)=0>")
# g++ links libstdc++ and libm by default; neither is used, and neither may
# be needed at load time (musl's libc.so holds libm's functions too).
# musl's crti.o gives _init and _fini default visibility (glibc's hides
# them), so a library linked with it would export both; a shared library
# needs no start files on musl, whose loader runs .init_array itself, and
# without them the libraries export exactly their functions.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--as-needed -nostartfiles")

# Only the libraries build here; the suite and the tool need the C++
# runtime.
set(QUORVEL_BUILD_TESTS OFF CACHE BOOL "Build the test suite (GoogleTest)")
set(QUORVEL_BUILD_TOOLS OFF CACHE BOOL "Build the quorvel-hdr sample host")

# Nothing of the build machine's glibc world may be found.
set(CMAKE_FIND_ROOT_PATH /usr/lib/x86_64-linux-musl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

