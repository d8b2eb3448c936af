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
  endif()
endif()

# Build a shared library whose only visible symbols are the ones marked with
# QUORVEL_API. OUTPUT_NAME carries the dotted deliverable name, so this gives
# libQuorvel.X.so on Linux and Quorvel.X.dll on Windows.
function(quorvel_add_deliverable target output_name)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME "${output_name}")
  target_compile_definitions(${target} PRIVATE QUORVEL_BUILDING_LIBRARY)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    # Static archives linked in must not leak their symbols into the
    # dynamic symbol table.
    target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
  endif()
endfunction()

# Marks sources as compiled for AVX2. Such files hold only code that runs
# after the CPU was asked; never -mfma, so no multiply and add are fused.
# Source properties hold per directory, so a folder that compiles the
# libraries' sources again (a test variant) calls this for them too.
function(quorvel_mark_avx2_sources)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$")
    return()
  endif()
  if(MSVC)
    set(options /arch:AVX2)
  else()
    set(options -mavx2)
    if(WIN32)
      # MinGW's GCC cannot align the stack for 32-byte spills (GCC bug
      # 54412); unaligned moves make any spill safe.
      list(APPEND options -Wa,-muse-unaligned-vector-move)
    endif()
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
