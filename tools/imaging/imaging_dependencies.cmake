# Finds what the imaging libraries need (Eigen 3 for calibration/, OpenEXR
# for pictures/); included by tools/CMakeLists.txt and by tests/imaging/
# (which CMake configures first), so both decide alike.
# Sets, in the including scope:
#   QUORVEL_HDR_EIGEN_TARGET   a target for Eigen 3's headers, or empty
#   QUORVEL_HDR_EXR_FOUND      whether OpenEXR 3 was found
if(NOT TARGET quorvel_eigen)
  if(CMAKE_CROSSCOMPILING)
    # A cross build takes Debian's Eigen headers, which are portable C++
    # and not in the target's root.
    find_path(QUORVEL_EIGEN_INCLUDE_DIR Eigen/Dense
      PATHS /usr/include/eigen3 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(QUORVEL_EIGEN_INCLUDE_DIR)
      add_library(quorvel_eigen INTERFACE)
      target_include_directories(quorvel_eigen SYSTEM INTERFACE ${QUORVEL_EIGEN_INCLUDE_DIR})
    endif()
  else()
    find_package(Eigen3 3.3 NO_MODULE QUIET)
    if(TARGET Eigen3::Eigen)
      add_library(quorvel_eigen INTERFACE)
      target_link_libraries(quorvel_eigen INTERFACE Eigen3::Eigen)
    endif()
  endif()
endif()
set(QUORVEL_HDR_EIGEN_TARGET "")
if(TARGET quorvel_eigen)
  set(QUORVEL_HDR_EIGEN_TARGET quorvel_eigen)
endif()

# OpenEXR's own CMake package (Debian's libopenexr-dev has 3.1); a cross
# build has none for its target.
set(QUORVEL_HDR_EXR_FOUND FALSE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(OpenEXR 3 CONFIG QUIET)
  if(TARGET OpenEXR::OpenEXR)
    set(QUORVEL_HDR_EXR_FOUND TRUE)
  endif()
endif()
