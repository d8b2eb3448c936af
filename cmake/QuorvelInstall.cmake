# Installation: both libraries, the C headers, a CMake package
# (find_package(Quorvel) gives Quorvel::ApplyResponse and Quorvel::Rescale)
# and one pkg-config file per library.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(quorvel_apply_response PROPERTIES EXPORT_NAME ApplyResponse)
set_target_properties(quorvel_rescale PROPERTIES EXPORT_NAME Rescale)
if(NOT WIN32)
  # libQuorvel.X.so -> libQuorvel.X.so.1 -> libQuorvel.X.so.1.0.0: programs
  # bind to the major version, which changes only when the exports do.
  set_target_properties(quorvel_apply_response quorvel_rescale PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

install(TARGETS quorvel_apply_response quorvel_rescale EXPORT QuorvelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quorvel
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

set(QUORVEL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)
install(EXPORT QuorvelTargets NAMESPACE Quorvel::
  DESTINATION ${QUORVEL_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvelConfig.cmake
  INSTALL_DESTINATION ${QUORVEL_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvelConfig.cmake
  ${PROJECT_BINARY_DIR}/QuorvelConfigVersion.cmake
  DESTINATION ${QUORVEL_PACKAGE_DIR})

# The pkg-config files find the prefix relative to themselves, so an
# installed tree can be moved (or installed with --prefix) and still work.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QUORVEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH QUORVEL_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  string(REGEX REPLACE "/$" "" QUORVEL_PC_UP "${QUORVEL_PC_UP}")
  set(QUORVEL_PC_PREFIX "\${pcfiledir}/${QUORVEL_PC_UP}")
endif()
foreach(library IN ITEMS "apply-response;quorvel_apply_response"
                         "rescale;quorvel_rescale")
  list(GET library 0 QUORVEL_PC_NAME)
  list(GET library 1 target)
  get_target_property(QUORVEL_PC_LIBRARY ${target} OUTPUT_NAME)
  get_target_property(QUORVEL_PC_DESCRIPTION ${target} QUORVEL_DESCRIPTION)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvel.pc.in
    ${PROJECT_BINARY_DIR}/quorvel-${QUORVEL_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/quorvel-${QUORVEL_PC_NAME}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
