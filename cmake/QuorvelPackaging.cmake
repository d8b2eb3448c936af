# Release packages, made by CPack from the install rules (run by
# scripts/package.sh): on Windows quorvel-<version>-win64.zip (and -win32.zip
# for 32-bit x86), on Linux quorvel-<version>-linux-<arch>.tar.gz and a .deb,
# and for musl (cmake/toolchain-musl-x86_64.cmake)
# quorvel-<version>-linux-musl-<arch>.tar.gz alone. The licence and a short
# readme go into every package.
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "the Quorvel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "HDR imaging libraries: exposure merge and cubic convolution resize")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES TRUE)
set(QUORVEL_PACKAGE_TOOL
"quorvel-hdr is the sample host: `quorvel-hdr demo --size 160x112` merges a
synthetic bracketed series and writes its pictures to out/demo;
`quorvel-hdr --help` lists its commands, `quorvel-hdr help COMMAND` gives
the options of one (on Linux also `man quorvel-hdr`).
")

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QUORVEL_PACKAGE_PLATFORM "Windows x86 (32-bit)")
    set(quorvel_windows_name win32)
    set(quorvel_windows_exports "the export lists; the exports are __stdcall,
          exported by their plain names, Run@40 and the like in the .def
          and the import libraries")
  else()
    set(QUORVEL_PACKAGE_PLATFORM "Windows x86-64")
    set(quorvel_windows_name win64)
    set(quorvel_windows_exports "the export lists")
  endif()
  set(QUORVEL_PACKAGE_LAYOUT
"bin/      Quorvel.ApplyResponse.dll, Quorvel.Rescale.dll, quorvel-hdr.exe
          (no other DLL needed: KERNEL32 and msvcrt only)
lib/      libQuorvel.*.dll.a (MinGW), Quorvel.*.lib (MSVC link.exe),
          Quorvel.*.def (${quorvel_windows_exports}),
          cmake/Quorvel (find_package), pkgconfig
include/  quorvel/*.h
")
  set(quorvel_doc_dir .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quorvel-${PROJECT_VERSION}-${quorvel_windows_name})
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
  if(QUORVEL_LINUX_LIBC STREQUAL "musl")
    # Alpine and its kin take no .deb; the archive holds the libraries
    # alone, since the tool needs a C++ runtime built for musl.
    set(QUORVEL_PACKAGE_PLATFORM "Linux ${CMAKE_SYSTEM_PROCESSOR}, musl")
    string(APPEND QUORVEL_PACKAGE_LAYOUT "They need nothing but musl's libc.so.\n")
    set(QUORVEL_PACKAGE_TOOL
"This archive has no quorvel-hdr, the sample host: it needs a C++ runtime
built for musl, which Debian, where the archive is made, does not have.
")
    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_FILE_NAME quorvel-${PROJECT_VERSION}-linux-musl-${quorvel_arch})
  endif()

  # One binary package with everything a host developer installs: the
  # runtime libraries, headers, CMake and pkg-config files and the tool.
  # cmake/debian/ holds what Debian wants beside the files: the changelog
  # (whose latest entry names the version and, by default, the maintainer),
  # the ldconfig trigger, the symbols file and the lintian warnings the
  # package accepts, with the reason for each.
  set(quorvel_debian ${CMAKE_CURRENT_LIST_DIR}/debian)
  file(STRINGS ${quorvel_debian}/changelog quorvel_changelog_top LIMIT_COUNT 1)
  if(NOT quorvel_changelog_top MATCHES "^quorvel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog has no entry for ${PROJECT_VERSION} at its "
      "top; add one (its first line reads: ${quorvel_changelog_top})")
  endif()
  file(STRINGS ${quorvel_debian}/changelog quorvel_changelog_signature REGEX "^ -- "
    LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- (.*>)  .*$" "\\1" quorvel_changelog_maintainer
    "${quorvel_changelog_signature}")
  set(QUORVEL_PACKAGE_MAINTAINER "${quorvel_changelog_maintainer}" CACHE STRING
    "The .deb's maintainer, \"Name <address>\" (default: who signed the latest changelog entry)")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEL_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY first, as the synopsis.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"libQuorvel.ApplyResponse merges a bracketed series of 8-bit RGB exposures
into a radiance file; libQuorvel.Rescale resizes 8-bit RGB buffers and
radiance files with Keys' cubic convolution. Every call is synchronous,
single-threaded and stateless, and results are exact to the bit on every
CPU, with or without SSE2 and AVX2.

The package holds both libraries with their C headers, CMake package and
pkg-config files, and quorvel-hdr, the sample host, which merges bracketed
PNG or JPEG files and resizes pictures with them.")
  # Depends from what the binaries link (dpkg-shlibdeps) and a shlibs file
  # for the libraries' SONAMEs, beside the symbols file. A cross build names
  # its Debian architecture itself and works out its Depends from the built
  # binaries when CPack runs (QuorvelCrossDepends.cmake.in).
  if(CMAKE_CROSSCOMPILING)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    else()
      message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(QUORVEL_CROSS_BINARIES
      "$<TARGET_FILE:quorvel_apply_response>;$<TARGET_FILE:quorvel_rescale>")
    if(TARGET quorvel-hdr)
      string(APPEND QUORVEL_CROSS_BINARIES ";$<TARGET_FILE:quorvel-hdr>")
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/QuorvelCrossDepends.cmake.in
      ${PROJECT_BINARY_DIR}/QuorvelCrossDepends.cmake.configured @ONLY)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/QuorvelCrossDepends.cmake
      INPUT ${PROJECT_BINARY_DIR}/QuorvelCrossDepends.cmake.configured)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/QuorvelCrossDepends.cmake)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # dpkg runs ldconfig once, at the end of the whole run, through its
  # trigger; maintainer scripts calling it themselves would run it once
  # per package. CPack writes such scripts for every package with libraries
  # in /usr/lib unless the extra control files already name a postinst and
  # a postrm; naming two that do not exist keeps it from writing them, and
  # CPack adds only the files that exist.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${quorvel_debian}/triggers ${quorvel_debian}/symbols
    ${quorvel_debian}/no-postinst/postinst ${quorvel_debian}/no-postrm/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/package-readme.txt.in
  ${PROJECT_BINARY_DIR}/README.txt @ONLY)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/README.txt
    DESTINATION ${quorvel_doc_dir})
else()
  # Debian's machine-readable copyright file, made from the LICENSE: its
  # copyright line, then the licence text indented, a blank line as " .".
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE quorvel_license_lines)
  set(quorvel_copyright_holder)
  set(quorvel_license_text)
  foreach(line IN LISTS quorvel_license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(quorvel_copyright_holder "${CMAKE_MATCH_1}")
    elseif(quorvel_copyright_holder)
      if(line STREQUAL "")
        string(APPEND quorvel_license_text " .\n")
      else()
        string(APPEND quorvel_license_text " ${line}\n")
      endif()
    endif()
  endforeach()
  string(REGEX REPLACE "^ \\.\n" "" quorvel_license_text "${quorvel_license_text}")
  file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quorvel
Source: the Quorvel source tree

Files: *
Copyright: ${quorvel_copyright_holder}
License: Expat

License: Expat
${quorvel_license_text}")
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${quorvel_doc_dir})
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION ${quorvel_doc_dir}
    RENAME README)
  if(NOT QUORVEL_LINUX_LIBC STREQUAL "musl")
    install(FILES ${quorvel_debian}/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quorvel)
  endif()
  # The changelog, compressed as Debian wants it: gzip -9n, no name and no
  # time stamp in its header.
  find_program(QUORVEL_GZIP gzip)
  if(QUORVEL_GZIP)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${quorvel_debian}/changelog ${PROJECT_BINARY_DIR}/changelog
      COMMAND ${QUORVEL_GZIP} -9nf ${PROJECT_BINARY_DIR}/changelog
      DEPENDS ${quorvel_debian}/changelog
      COMMENT "Compressing the changelog")
    add_custom_target(quorvel_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
    install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${quorvel_doc_dir})
  else()
    install(FILES ${quorvel_debian}/changelog DESTINATION ${quorvel_doc_dir})
  endif()
endif()

include(CPack)
