# The manual page quorvel-hdr.1.gz, made from the tool's own help by
# help2man at build time, so that it can never tell another story than
# --help: the overview from 'quorvel-hdr --help' and '--version', then a
# section per command of the overview's list from 'quorvel-hdr help
# COMMAND' (its own options; the options of every command are in the
# overview already).
#   cmake -DTOOL=<quorvel-hdr> -DHELP2MAN=<help2man> -DGZIP=<gzip>
#         -DOUTPUT=<quorvel-hdr.1.gz> -P make_manual_page.cmake
cmake_minimum_required(VERSION 3.17)
foreach(variable TOOL HELP2MAN GZIP OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "make_manual_page.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
set(include_file "${folder}/quorvel-hdr.h2m")
set(page "${folder}/quorvel-hdr.1")
execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE overview RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "'quorvel-hdr --help' failed (${status})")
endif()
# The lines "  NAME  summary" between "Commands:" and the next blank line.
string(REGEX MATCH "\nCommands:\n([^\n]+\n)+" listing "${overview}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${listing}")
set(commands)
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  if(NOT name STREQUAL "help")
    list(APPEND commands ${name})
  endif()
endforeach()
if(NOT commands)
  message(FATAL_ERROR "'quorvel-hdr --help' lists no commands")
endif()
set(sections "")
foreach(command IN LISTS commands)
  execute_process(COMMAND "${TOOL}" help ${command}
    OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "'quorvel-hdr help ${command}' failed (${status})")
  endif()
  string(FIND "${help}" "\nOptions of every command:" common)
  if(common GREATER 0)
    string(SUBSTRING "${help}" 0 ${common} help)
  endif()
  # Literal text for roff: backslashes escaped, and no line may begin with
  # a control character.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(TOUPPER "${command}" title)
  string(APPEND sections "[COMMAND ${title}]\n.nf\n${help}\n.fi\n\n")
endforeach()
file(WRITE "${include_file}" "${sections}")

execute_process(COMMAND "${HELP2MAN}" --no-info --section=1
    "--name=merge bracketed exposures into HDR pictures with the Quorvel libraries"
    "--include=${include_file}" "--output=${page}" "${TOOL}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
# Debian's way: the highest compression, and no name or time stamp in the
# header, so that the same page gives the same bytes.
execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed (${status})")
endif()
