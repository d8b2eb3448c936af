# The rooms of tools/ and what each may include, as tools/README.md's table
# "Rooms" gives them: every quoted include of a source in a room must name a
# room of that row's last column (or the room itself), or be a header of the
# source's own folder named bare, so that nothing low includes something
# high; and a row may allow only rooms of the rows below it.
#   cmake -DSOURCE_DIR=<top of the tree> -P check_rooms.cmake
cmake_minimum_required(VERSION 3.17)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=<top of the tree>")
endif()
set(tools "${SOURCE_DIR}/tools")

# Table rows look like: | `room/` | what it holds | `other/`, `rooms/` |
file(STRINGS "${tools}/README.md" rows REGEX "^\\| `[a-z]+/` \\|")
set(rooms)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| `([a-z]+)/`" _ "${row}")
  set(room "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*\\| *([^|]*) *\\| *$" "\\1" allowed_text "${row}")
  string(REGEX MATCHALL "`[a-z]+/`" allowed "${allowed_text}")
  string(REPLACE "`" "" allowed "${allowed}")
  list(APPEND rooms ${room})
  set(allowed_${room} "${room}/" ${allowed})
endforeach()
if(NOT rooms)
  message(FATAL_ERROR "tools/README.md has no table of rooms")
endif()

# The table lists the rooms from the highest down: a room may include only
# rooms listed below it, so that no two rooms include each other.
set(faults)
foreach(room IN LISTS rooms)
  list(FIND rooms ${room} position)
  foreach(other IN LISTS allowed_${room})
    string(REGEX REPLACE "/$" "" other "${other}")
    list(FIND rooms ${other} other_position)
    if(other_position GREATER -1 AND NOT other_position GREATER position
       AND NOT other STREQUAL room)
      list(APPEND faults "${room}/ may include ${other}/, which the table lists above it")
    endif()
  endforeach()
endforeach()
file(GLOB loose RELATIVE "${tools}" "${tools}/*.h" "${tools}/*.cpp")
foreach(file IN LISTS loose)
  list(APPEND faults "tools/${file} lies in no room")
endforeach()
file(GLOB_RECURSE sources RELATIVE "${tools}" "${tools}/*.h" "${tools}/*.cpp")
list(FILTER sources INCLUDE REGEX "/")
foreach(file IN LISTS sources)
  string(REGEX MATCH "^[^/]+" room "${file}")
  if(NOT room IN_LIST rooms)
    list(APPEND faults "tools/${file}: its folder is no room of tools/README.md")
    continue()
  endif()
  file(STRINGS "${tools}/${file}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*$" "\\1" header "${line}")
    string(REGEX MATCH "^[a-z]+/" prefix "${header}")
    string(REGEX REPLACE "/$" "" prefix_room "${prefix}")
    get_filename_component(folder "${tools}/${file}" DIRECTORY)
    if(NOT prefix AND EXISTS "${folder}/${header}")
      # A header of the same folder, named bare: the same room.
    elseif(NOT prefix)
      list(APPEND faults "tools/${file}: \"${header}\" names no room")
    elseif(NOT prefix IN_LIST allowed_${room})
      list(APPEND faults "tools/${file}: ${room}/ may not include \"${header}\"")
    elseif(prefix STREQUAL "quorvel/")
      # The libraries' public headers.
    elseif(NOT prefix_room IN_LIST rooms)
      # A folder of the libraries' own sources (the merge's set-up).
      if(NOT EXISTS "${SOURCE_DIR}/${header}")
        list(APPEND faults "tools/${file}: \"${header}\" does not exist")
      endif()
    elseif(NOT EXISTS "${tools}/${header}")
      list(APPEND faults "tools/${file}: \"${header}\" does not exist")
    endif()
  endforeach()
endforeach()

# The tool's tests include tools/ and tests/ alike, both of which have a
# support/ folder: one name in both would make an include ambiguous.
file(GLOB tool_support RELATIVE "${tools}/support" "${tools}/support/*")
foreach(name IN LISTS tool_support)
  if(EXISTS "${SOURCE_DIR}/tests/support/${name}")
    list(APPEND faults "support/${name} exists in both tools/ and tests/")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the rooms of tools/ are not kept:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources in ${rooms}: every include allowed")
