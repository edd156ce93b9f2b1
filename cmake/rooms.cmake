# Which headers a target may include. Headers are named from their room
# ("board/converter.h"), and a target sees those of its own room and of the
# rooms it links, no others: each room is reached through a folder of its
# own in the build tree that holds a link to the room and nothing else, so
# that an include from a room the target does not link fails to compile.

set(ADC786_ROOM_INCLUDES ${CMAKE_BINARY_DIR}/room-includes)

# Makes TARGET's include folder: a link to source at name inside it.
function(adc786_link_include target source name)
  set(top ${ADC786_ROOM_INCLUDES}/${target})
  get_filename_component(folder ${top}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${source} ${top}/${name} SYMBOLIC)
endfunction()

# Gives TARGET (and whatever links it) its include folder.
function(adc786_use_include target)
  set(top ${ADC786_ROOM_INCLUDES}/${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${top})
  else()
    target_include_directories(${target} PUBLIC ${top})
  endif()
endfunction()

# adc786_room_headers(TARGET ROOM [FILES header...]): TARGET and whatever
# links it see src/ROOM as "ROOM/..."; with FILES, only the headers named
# (paths inside the room).
function(adc786_room_headers target room)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FILES")
  file(REMOVE_RECURSE ${ADC786_ROOM_INCLUDES}/${target})
  if(arg_FILES)
    foreach(header ${arg_FILES})
      adc786_link_include(${target} ${PROJECT_SOURCE_DIR}/src/${room}/${header} ${room}/${header})
    endforeach()
  else()
    adc786_link_include(${target} ${PROJECT_SOURCE_DIR}/src/${room} ${room})
  endif()
  adc786_use_include(${target})
endfunction()

# adc786_top_headers(TARGET FOLDER header...): headers of a folder of the
# tree seen by their bare names ("nt786.h" from drivers/).
function(adc786_top_headers target folder)
  file(REMOVE_RECURSE ${ADC786_ROOM_INCLUDES}/${target})
  foreach(header ${ARGN})
    adc786_link_include(${target} ${PROJECT_SOURCE_DIR}/${folder}/${header} ${header})
  endforeach()
  adc786_use_include(${target})
endfunction()
