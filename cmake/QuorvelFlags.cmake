# Compiler settings shared by every target.
#
# Results must be identical to the bit on every compiler and CPU, so a*b+c is
# never contracted into a fused multiply-add, and nothing that relaxes IEEE
# semantics (-ffast-math, -Ofast, -march=native) is ever added here.
add_compile_options(-ffp-contract=off)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -fno-strict-aliasing)
  if(QUORVEL_WERROR)
    add_compile_options(-Werror)
  endif()
  # x86-64 keeps floats in SSE registers; make sure no 32-bit x87 build can
  # carry excess precision either.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    add_compile_options(-msse2 -mfpmath=sse)
    if(WIN32)
      # 32-bit Windows only keeps the stack 4-byte aligned, and hosts built
      # with MSVC, Delphi or the .NET JIT call in with just that; code that
      # assumed 16 would fault on its aligned SSE spills. Every function that
      # needs more realigns the stack itself (MinGW's GCC does so by default;
      # said here so that no other compiler or setting loses it).
      add_compile_options(-mstackrealign)
    endif()
  endif()
endif()
