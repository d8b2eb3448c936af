# Fails when LIBRARY defines any writable data of its own (.data, .bss and
# the like): the libraries keep no state, so two calls on different threads
# can share nothing. Only what the toolchain itself puts into every shared
# library (and the sanitizers' bookkeeping in instrumented builds) is allowed.
execute_process(COMMAND ${NM} --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(toolchain_symbols _DYNAMIC _GLOBAL_OFFSET_TABLE_ __TMC_END__ __dso_handle
  __do_global_dtors_aux_fini_array_entry __frame_dummy_init_array_entry
  completed.0 __bss_start _edata _end)
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line ${lines})
  if(line MATCHES "^([^ ]+) ([bBdDgGsSuvV]) ")
    set(symbol ${CMAKE_MATCH_1})
    list(FIND toolchain_symbols ${symbol} known)
    # $d and the like: the Arm mapping symbols that mark data in a section,
    # not data of their own.
    if(known EQUAL -1 AND NOT symbol MATCHES "(asan|ubsan|tsan|sancov|__sanitizer)"
       AND NOT symbol MATCHES "^\\$[adtx]")
      list(APPEND found ${symbol})
    endif()
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${LIBRARY} holds writable state: ${found}")
endif()
message(STATUS "${LIBRARY}: no writable state of its own")
