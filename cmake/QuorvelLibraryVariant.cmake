# The builds of each library: the shipped shared library and the static
# variants the tests link.

# quorvel_add_library_variant(<target> <kind> SOURCES ... [AVX2_SOURCES ...]
#                             [OUTPUT_NAME <name>] [LINK <library>...])
#
# One build of a library's sources, where <kind> is
#   SHIPPED  the shared library: only the symbols marked QUORVEL_API are
#            visible; OUTPUT_NAME carries the dotted deliverable name, so this
#            gives libQuorvel.X.so on Linux and Quorvel.X.dll on Windows;
#   CORE     a static library of the internal operations for the tests,
#            without the exports (a test that links it beside the shared
#            library calls the shared library's exports);
#   FAULTY   the same with the exports and the fault seam switched on
#            (QUORVEL_FAULT_INJECTION): the fault tests decide which
#            allocation or file operation fails;
#   PROBED   the same with the exports and the dispatch probe switched on
#            (QUORVEL_DISPATCH_PROBE): each dispatch reports the SIMD level
#            it chose to the test linked with it (common/simd.h).
# Each library's CMakeLists.txt wraps this in a function that names its
# sources, so that any folder can define a variant without knowing them.
function(quorvel_add_library_variant target kind)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;AVX2_SOURCES;LINK" ${ARGN})
  quorvel_mark_avx2_sources(${ARG_AVX2_SOURCES})
  set(sources ${ARG_SOURCES} ${ARG_AVX2_SOURCES})
  if(kind STREQUAL "SHIPPED")
    # The library entry must be part of each DLL itself, not of an archive
    # the linker may skip.
    add_library(${target} SHARED ${sources} ${PROJECT_SOURCE_DIR}/common/dll_entry.cpp)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${ARG_OUTPUT_NAME}")
    target_compile_definitions(${target} PRIVATE QUORVEL_BUILDING_LIBRARY
      QUORVEL_WITH_EXPORTS)
    target_link_libraries(${target} PRIVATE ${ARG_LINK})
    if(WIN32)
      set_target_properties(${target} PROPERTIES PREFIX "")
      quorvel_windows_stdcall_exports(${target} "${ARG_OUTPUT_NAME}")
    else()
      # Static archives linked in must not leak their symbols into the
      # dynamic symbol table.
      target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
    endif()
  elseif(kind MATCHES "^(CORE|FAULTY|PROBED)$")
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
    if(kind STREQUAL "FAULTY")
      # The exports are compiled into the archive, so their declarations
      # carry the library's own mark, for its sources and for the tests that
      # call them straight from it alike: on Windows dllexport, never the
      # dllimport meant for a host of the DLL.
      target_compile_definitions(${target} PUBLIC QUORVEL_FAULT_INJECTION
        QUORVEL_BUILDING_LIBRARY)
      target_compile_definitions(${target} PRIVATE QUORVEL_WITH_EXPORTS)
    elseif(kind STREQUAL "PROBED")
      # As for FAULTY: the exports in the archive carry the library's own mark.
      target_compile_definitions(${target} PUBLIC QUORVEL_DISPATCH_PROBE
        QUORVEL_BUILDING_LIBRARY)
      target_compile_definitions(${target} PRIVATE QUORVEL_WITH_EXPORTS)
    endif()
  else()
    message(FATAL_ERROR "library variant ${target}: unknown kind ${kind}")
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT kind STREQUAL "SHIPPED")
    # Tests reach the internal headers (common/, merge/, rescale/) too.
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  endif()
endfunction()

# The one place that marks sources as compiled for AVX2. Such files hold
# only code that runs after the CPU was asked (see common/simd.h); never
# -mfma, so no multiply and add are fused. Source properties hold per
# folder: quorvel_add_library_variant calls this in the folder of the
# variant it defines.
function(quorvel_mark_avx2_sources)
  if(NOT ARGN OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$")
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
