# Finds OpenCV's core, imgproc and photo modules for the benchmarks that run
# it beside Quorvel (bench/, tools/bench/). Sets OpenCV_FOUND,
# OpenCV_INCLUDE_DIRS and OpenCV_LIBS in the including scope.
find_package(OpenCV QUIET COMPONENTS core imgproc photo)
if(NOT OpenCV_FOUND)
  # Debian's per-module packages (libopencv-photo-dev and the two it pulls
  # in) hold all the benchmarks need, at a fraction of libopencv-dev's
  # size, but without OpenCV's CMake package: find them directly.
  find_path(QUORVEL_OPENCV_INCLUDE_DIR opencv2/photo.hpp PATH_SUFFIXES opencv4)
  find_library(QUORVEL_OPENCV_CORE opencv_core)
  find_library(QUORVEL_OPENCV_IMGPROC opencv_imgproc)
  find_library(QUORVEL_OPENCV_PHOTO opencv_photo)
  if(QUORVEL_OPENCV_INCLUDE_DIR AND QUORVEL_OPENCV_CORE AND
     QUORVEL_OPENCV_IMGPROC AND QUORVEL_OPENCV_PHOTO)
    set(OpenCV_FOUND TRUE)
    set(OpenCV_VERSION "(modules core, imgproc, photo)")
    set(OpenCV_INCLUDE_DIRS ${QUORVEL_OPENCV_INCLUDE_DIR})
    set(OpenCV_LIBS ${QUORVEL_OPENCV_PHOTO} ${QUORVEL_OPENCV_IMGPROC}
        ${QUORVEL_OPENCV_CORE})
  endif()
endif()
