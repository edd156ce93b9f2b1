# Stand-in driver libraries for binding_tests, one fault each.
foreach(lib no_write init_only no_init init_fails reads_fail)
  add_library(nt786test_${lib} SHARED ${CMAKE_CURRENT_LIST_DIR}/testlib_${lib}.cc)
  set_target_properties(nt786test_${lib} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testlibs)
endforeach()
