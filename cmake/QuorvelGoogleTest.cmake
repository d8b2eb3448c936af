# GoogleTest for the suite. A native build takes the installed package
# (libgtest-dev); a cross build has no GoogleTest for its target, so it
# compiles Debian's sources (package googletest, /usr/src/googletest) with
# the target's compilers, as part of the tree.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()
if(TARGET GTest::gtest)
  return()
endif()

set(QUORVEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest sources compiled for the target of a cross build")
if(NOT EXISTS "${QUORVEL_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR
    "A cross build compiles GoogleTest from its sources: run "
    "'bash scripts/install-deps.sh googletest' (or point "
    "QUORVEL_GOOGLETEST_SOURCE at a copy), or configure with "
    "-DQUORVEL_BUILD_TESTS=OFF.")
endif()
# Static, without gmock and without installing anything; for Windows on its
# own threading primitives (the win32 thread model has no pthreads).
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${QUORVEL_GOOGLETEST_SOURCE}
  ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main)
  # Somebody else's code: our warning flags are not its to satisfy.
  target_compile_options(${library} PRIVATE -w)
  add_library(GTest::${library} ALIAS ${library})
endforeach()
if(WIN32 AND CMAKE_CXX_COMPILER MATCHES "-win32")
  # The win32 thread model's libstdc++ has no std::mutex, which one class of
  # GoogleTest needs: that class comes from our header, ahead of GoogleTest's.
  target_compile_options(gtest PUBLIC
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/windows/gtest_notification.h>")
endif()
