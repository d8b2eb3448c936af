# What a Windows build adds to the deliverables: a version resource, the
# export list as a .def file and an MSVC-style import library made from it
# (beside MinGW's own libX.dll.a), and one folder for every program and DLL
# so that tests and tools find the DLLs the way Windows looks for them.
#
#   include(cmake/QuorvelWindows.cmake)     before the targets are defined
#   quorvel_windows_binary(<target>)         after, for each DLL or program
if(NOT WIN32)
  return()
endif()

enable_language(RC)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

get_filename_component(quorvel_compiler_name "${CMAKE_C_COMPILER}" NAME)
string(REGEX REPLACE "gcc(-[a-z0-9]+)?(\\.exe)?$" "" quorvel_tool_prefix
  "${quorvel_compiler_name}")
find_program(QUORVEL_DLLTOOL NAMES ${quorvel_tool_prefix}dlltool dlltool
  HINTS "${CMAKE_FIND_ROOT_PATH}/bin" REQUIRED)

# The description goes into the resource; target property QUORVEL_DESCRIPTION
# holds it (set once in the top-level CMakeLists.txt).
function(quorvel_windows_binary target)
  get_target_property(type ${target} TYPE)
  get_target_property(QUORVEL_RC_NAME ${target} OUTPUT_NAME)
  if(NOT QUORVEL_RC_NAME)
    set(QUORVEL_RC_NAME ${target})
  endif()
  get_target_property(QUORVEL_RC_DESCRIPTION ${target} QUORVEL_DESCRIPTION)
  if(type STREQUAL "SHARED_LIBRARY")
    set(QUORVEL_RC_TYPE VFT_DLL)
    set(QUORVEL_RC_FILE ${QUORVEL_RC_NAME}.dll)
  else()
    set(QUORVEL_RC_TYPE VFT_APP)
    set(QUORVEL_RC_FILE ${QUORVEL_RC_NAME}.exe)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${QUORVEL_RC_NAME}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(NOT type STREQUAL "SHARED_LIBRARY")
    return()
  endif()

  # The linker writes the .def of what the DLL exports (the marked functions,
  # nothing kept by hand); dlltool turns it into the import library that
  # MSVC's link.exe takes. It runs in the output folder so that no build path
  # ends up in the library's member names.
  set(def ${PROJECT_BINARY_DIR}/lib/${QUORVEL_RC_NAME}.def)
  set(lib ${PROJECT_BINARY_DIR}/lib/${QUORVEL_RC_NAME}.lib)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # See quorvel_windows_stdcall_exports: the .def is made after the link.
    set(machine i386)
    set(kill_at --kill-at)
  else()
    set(machine i386:x86-64)
    set(kill_at)
    target_link_options(${target} PRIVATE "LINKER:--output-def,${def}")
  endif()
  add_custom_command(OUTPUT ${lib}
    COMMAND ${QUORVEL_DLLTOOL} --machine ${machine} ${kill_at}
      --input-def ${QUORVEL_RC_NAME}.def --dllname ${QUORVEL_RC_FILE}
      --output-lib ${QUORVEL_RC_NAME}.lib
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/lib
    DEPENDS ${target}
    COMMENT "MSVC import library ${QUORVEL_RC_NAME}.lib")
  add_custom_target(${target}_msvc_import ALL DEPENDS ${lib})
  set_target_properties(${target} PROPERTIES
    ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
  install(FILES ${def} ${lib} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# 32-bit Windows: the exports are __stdcall (QUORVEL_CALL), so a caller
# references Run@40, while the DLL exports the plain name Run (--kill-at),
# as hosts look it up. The linker writes the .def as "Run = Run@40" and its
# own import library knows only the plain names; both import libraries are
# made by dlltool --kill-at from a .def of the decorated names instead, which
# maps each decorated symbol to its plain export. Called where the DLL's
# target is made (a POST_BUILD step must be added in that folder).
function(quorvel_windows_stdcall_exports target name)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    return()
  endif()
  set(lib_dir ${PROJECT_BINARY_DIR}/lib)
  target_link_options(${target} PRIVATE "LINKER:--kill-at"
    "LINKER:--output-def,${lib_dir}/${name}.linker.def")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DINPUT=${name}.linker.def -DOUTPUT=${name}.def
      -P ${PROJECT_SOURCE_DIR}/cmake/windows/decorated_def.cmake
    COMMAND ${QUORVEL_DLLTOOL} --machine i386 --kill-at
      --input-def ${name}.def --dllname ${name}.dll --output-lib lib${name}.dll.a
    WORKING_DIRECTORY ${lib_dir}
    COMMENT "import library lib${name}.dll.a of the __stdcall exports")
endfunction()
