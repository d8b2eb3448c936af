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
  target_link_options(${target} PRIVATE "LINKER:--output-def,${def}")
  add_custom_command(OUTPUT ${lib}
    COMMAND ${QUORVEL_DLLTOOL} --machine i386:x86-64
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
