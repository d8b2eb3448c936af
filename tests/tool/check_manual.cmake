# The manual page as the packages install it: made from the help of every
# command, compressed as Debian wants (gzip -9n: no file name, no time in
# the header, so the same page gives the same bytes).
#   cmake -DPAGE=<quorvel-hdr.1.gz> -DGZIP=<gzip> -DVERSION=<x.y.z> -P check_manual.cmake
cmake_minimum_required(VERSION 3.17)
file(READ "${PAGE}" header LIMIT 10 HEX)
# ID 1f8b, method 08, flags (no FNAME bit 0x08), then MTIME 00000000.
if(NOT header MATCHES "^1f8b08(0[0-7]|1[0-7])00000000")
  message(FATAL_ERROR "${PAGE} is not compressed with gzip -n: its header is ${header}")
endif()
execute_process(COMMAND "${GZIP}" -dc "${PAGE}" OUTPUT_VARIABLE page RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot uncompress ${PAGE}")
endif()
set(missing)
foreach(part ".TH QUORVEL-HDR \"1\"" "\"Quorvel ${VERSION}\"" ".SH \"COMMAND DEMO\""
             ".SH \"COMMAND MERGE\"" ".SH \"COMMAND RESIZE\"" "--times T1,T2,..."
             "--source-size WxH" "\\fB\\-\\-lenient\\fR" "QUORVEL_HDR_THREADS" ".SH COPYRIGHT")
  string(FIND "${page}" "${part}" found)
  if(found LESS 0)
    list(APPEND missing "${part}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the manual page lacks: ${missing}")
endif()
# The overview's commands as a list: an entry (.TP, the name, its summary)
# each, not one paragraph.
foreach(command demo merge calibrate tonemap resize help)
  if(NOT page MATCHES "\n\.TP\n${command}\n[^.\n][^\n]*\n")
    list(APPEND missing "an entry for ${command} in the command list")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the manual page lacks: ${missing}")
endif()
message(STATUS "the manual page holds every command")
