# The reading of a sampling run's trace that the scan benchmarks share.
add_library(scan_trace STATIC ${CMAKE_CURRENT_LIST_DIR}/scan_trace.cc)
target_include_directories(scan_trace PUBLIC ${PROJECT_SOURCE_DIR})
