# Release packages, made by CPack from the install rules (run by
# scripts/package.sh): on Windows quorvel-<version>-win64.zip, on Linux
# quorvel-<version>-linux-<arch>.tar.gz and a .deb. The licence and a short
# readme go into every package.
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "the Quorvel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "HDR imaging libraries: exposure merge and cubic convolution resize")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES TRUE)

if(WIN32)
  set(QUORVEL_PACKAGE_PLATFORM "Windows x86-64")
  set(QUORVEL_PACKAGE_LAYOUT
"bin/      Quorvel.ApplyResponse.dll, Quorvel.Rescale.dll, quorvel-hdr.exe
          (no other DLL needed: KERNEL32 and msvcrt only)
lib/      libQuorvel.*.dll.a (MinGW), Quorvel.*.lib (MSVC link.exe),
          Quorvel.*.def (the export lists), cmake/Quorvel (find_package),
          pkgconfig
include/  quorvel/*.h
")
  set(quorvel_doc_dir .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quorvel-${PROJECT_VERSION}-win64)
else()
  set(QUORVEL_PACKAGE_PLATFORM "Linux ${CMAKE_SYSTEM_PROCESSOR}")
  set(QUORVEL_PACKAGE_LAYOUT
"The libraries carry the SONAME libQuorvel.*.so.${PROJECT_VERSION_MAJOR}; the
CMake package (find_package(Quorvel)) and the pkg-config files
(quorvel-apply-response, quorvel-rescale) sit beside them in
${CMAKE_INSTALL_LIBDIR}.
")
  set(quorvel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorvel)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" quorvel_arch)
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME quorvel-${PROJECT_VERSION}-linux-${quorvel_arch})

  # One binary package with everything a host developer installs: the
  # runtime libraries, headers, CMake and pkg-config files and the tool.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Quorvel developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "libQuorvel.ApplyResponse merges a bracketed series of 8-bit RGB exposures \
into a radiance file; libQuorvel.Rescale resizes 8-bit RGB buffers and \
radiance files with cubic convolution. Results are exact to the bit on every \
CPU. With the headers, CMake and pkg-config files, and quorvel-hdr, the \
sample host.")
  # Depends from what the binaries link (dpkg-shlibdeps), a shlibs file for
  # the libraries' SONAMEs, and the ldconfig trigger that goes with them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/package-readme.txt.in
  ${PROJECT_BINARY_DIR}/README.txt @ONLY)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/README.txt
    DESTINATION ${quorvel_doc_dir})
else()
  # Debian keeps the licence as copyright in the package's doc folder.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${quorvel_doc_dir}
    RENAME copyright)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION ${quorvel_doc_dir}
    RENAME README)
endif()

include(CPack)
