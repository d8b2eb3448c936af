# Checks that every versioned artefact carries the version of the top-level
# project(VERSION):
#   cmake -DSOURCE_DIR=<tree> -DARTEFACTS="kind=path;..." [-DREADELF=readelf]
#         -P check_versions.cmake
# Each kind has a function quorvel_version_<kind>(path result) below that
# reads the version out of such a file; a new kind of artefact needs one more
# function, and one more "kind=path" entry where the test is defined.

# Shared libraries on ELF systems: the SONAME holds the major version
# (libX.so.1), the real file's name the whole one (libX.so.1.0.0). Both must
# match, so this reports the file's version only when the SONAME agrees.
function(quorvel_version_soname path result)
  execute_process(COMMAND ${READELF} -d ${path} OUTPUT_VARIABLE dynamic
    RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
    set(${result} "no SONAME" PARENT_SCOPE)
    return()
  endif()
  set(soname ${CMAKE_MATCH_1})
  get_filename_component(name ${path} NAME)
  if(NOT name MATCHES "\\.so\\.([0-9]+\\.[0-9]+\\.[0-9]+)$")
    set(${result} "file name ${name} without a version" PARENT_SCOPE)
    return()
  endif()
  set(version ${CMAKE_MATCH_1})
  string(REGEX MATCH "^[0-9]+" major ${version})
  if(NOT soname MATCHES "\\.so\\.${major}$")
    set(${result} "SONAME ${soname} for version ${version}" PARENT_SCOPE)
    return()
  endif()
  set(${result} ${version} PARENT_SCOPE)
endfunction()

# Windows DLLs: FILEVERSION of the version resource, found by the signature
# 0xFEEF04BD that starts its VS_FIXEDFILEINFO.
function(quorvel_version_dll path result)
  file(READ ${path} bytes HEX)
  string(FIND "${bytes}" "bd04effe" at)
  if(at EQUAL -1 OR NOT at MATCHES "[02468]$")
    set(${result} "no version resource" PARENT_SCOPE)
    return()
  endif()
  # dwFileVersionMS (major, minor) then dwFileVersionLS (patch, build), each
  # a little-endian pair of 16-bit halves, low half first.
  math(EXPR ms "${at} + 16")
  set(words)
  foreach(offset 4 0 12 8)
    math(EXPR start "${ms} + ${offset}")
    string(SUBSTRING "${bytes}" ${start} 4 word)
    string(SUBSTRING "${word}" 0 2 low)
    string(SUBSTRING "${word}" 2 2 high)
    math(EXPR value "0x${high}${low}")
    list(APPEND words ${value})
  endforeach()
  list(GET words 0 major)
  list(GET words 1 minor)
  list(GET words 2 patch)
  set(${result} "${major}.${minor}.${patch}" PARENT_SCOPE)
endfunction()

function(quorvel_version_pkgconfig path result)
  file(STRINGS ${path} line REGEX "^Version:")
  string(REGEX REPLACE "^Version:[ \t]*" "" line "${line}")
  set(${result} "${line}" PARENT_SCOPE)
endfunction()

# The CMake package's version file, as find_package reads it.
function(quorvel_version_cmake path result)
  set(PACKAGE_FIND_VERSION 0)
  include(${path})
  set(${result} "${PACKAGE_VERSION}" PARENT_SCOPE)
endfunction()

file(STRINGS ${SOURCE_DIR}/CMakeLists.txt declaration
  REGEX "^project\\(Quorvel VERSION [0-9.]+")
if(NOT declaration MATCHES "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "no project(Quorvel VERSION x.y.z) in ${SOURCE_DIR}/CMakeLists.txt")
endif()
set(expected ${CMAKE_MATCH_1})

set(disagreeing 0)
foreach(entry IN LISTS ARTEFACTS)
  if(NOT entry MATCHES "^([a-z]+)=(.+)$")
    message(FATAL_ERROR "artefact '${entry}' is not kind=path")
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  if(NOT COMMAND quorvel_version_${kind})
    message(FATAL_ERROR "no reader for artefacts of kind ${kind}")
  endif()
  if(NOT EXISTS ${path})
    message(SEND_ERROR "${kind}: ${path} does not exist")
    math(EXPR disagreeing "${disagreeing} + 1")
    continue()
  endif()
  cmake_language(CALL quorvel_version_${kind} ${path} found)
  if(found STREQUAL expected)
    message(STATUS "${kind}: ${path}: ${found}")
  else()
    message(SEND_ERROR "${kind}: ${path} carries '${found}', the project is ${expected}")
    math(EXPR disagreeing "${disagreeing} + 1")
  endif()
endforeach()
if(disagreeing GREATER 0)
  message(FATAL_ERROR "${disagreeing} artefact(s) disagree with version ${expected}")
endif()
