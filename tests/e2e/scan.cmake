# End-to-end cases of the scanning mode on the simulated board.
add_executable(scan_e2e_test ${CMAKE_CURRENT_LIST_DIR}/scan_e2e_test.cc)
target_link_libraries(scan_e2e_test PRIVATE e2e_harness GTest::gtest_main)
add_dependencies(scan_e2e_test adc786)
if(TARGET nt786)
  add_dependencies(scan_e2e_test nt786)
endif()
gtest_discover_tests(scan_e2e_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
