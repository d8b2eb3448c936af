# quorvel_bind_to_glibc_baseline(<target>): a program of Debian 12 that runs
# on glibc 2.17 and later, as the libraries do: the C++ runtime linked in,
# and every glibc symbol newer than 2.17 sent (--wrap) to the wrapper
# tools/support/glibc_baseline.c defines for it; its QUORVEL_BASE and
# QUORVEL_OWN lines are the list. libdl and libpthread are named before
# libc: glibc 2.17 finds there what later moved into libc.
set(QUORVEL_GLIBC_BASELINE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../tools/support/glibc_baseline.c)
function(quorvel_bind_to_glibc_baseline target)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR QUORVEL_LINUX_LIBC STREQUAL "musl")
    message(FATAL_ERROR "${target}: the glibc 2.17 baseline is for Linux with glibc")
  endif()
  target_sources(${target} PRIVATE ${QUORVEL_GLIBC_BASELINE_SOURCE})
  # The list is read here: a change to it configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVEL_GLIBC_BASELINE_SOURCE})
  file(STRINGS ${QUORVEL_GLIBC_BASELINE_SOURCE} wrapped REGEX "^QUORVEL_(BASE|OWN)\\([A-Za-z0-9_]+\\)")
  foreach(line IN LISTS wrapped)
    string(REGEX REPLACE "^QUORVEL_(BASE|OWN)\\(([A-Za-z0-9_]+)\\).*$" "\\2" symbol "${line}")
    target_link_options(${target} PRIVATE "LINKER:--wrap=${symbol}")
  endforeach()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
    "LINKER:--push-state,--no-as-needed" -l:libdl.so.2 -l:libpthread.so.0 "LINKER:--pop-state")
endfunction()
