# cmake -DGRAPH=room_graph.txt -DLAYOUT=doc/layout.md -P check_room_graph.cmake
# Fails when the graph in LAYOUT (the fenced block after "## How the rooms
# link") is not the one the build's targets give (GRAPH, room_graph.cmake).
file(READ ${GRAPH} built)
file(READ ${LAYOUT} layout)
string(FIND "${layout}" "## How the rooms link" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${LAYOUT} has no section \"## How the rooms link\"")
endif()
string(SUBSTRING "${layout}" ${at} -1 section)
if(NOT section MATCHES "```\n([^`]*)```")
  message(FATAL_ERROR "${LAYOUT}: no fenced block under \"## How the rooms link\"")
endif()
set(shown "${CMAKE_MATCH_1}")
if(NOT shown STREQUAL built)
  message(FATAL_ERROR "The room graph in ${LAYOUT} is not the build's; put this block there:\n"
                      "```\n${built}```")
endif()
message(STATUS "the room graph in ${LAYOUT} is the build's")
