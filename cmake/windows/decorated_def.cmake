# The .def of a 32-bit DLL whose __stdcall exports the linker exported under
# their plain names (--kill-at): it writes them as "Run = Run@40 @1"; dlltool
# --kill-at wants the decorated name alone, from which it makes the import
# symbols callers reference (_Run@40) and the plain name it imports.
#   cmake -DINPUT=<linker's .def> -DOUTPUT=<.def> -P decorated_def.cmake
file(STRINGS "${INPUT}" lines)
set(text "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*@[0-9]+)")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  else()
    string(APPEND text "${line}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${text}")
