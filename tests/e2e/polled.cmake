# End-to-end cases of the polled mode on the simulated board.
add_executable(polled_e2e_test ${CMAKE_CURRENT_LIST_DIR}/polled_e2e_test.cc)
target_link_libraries(polled_e2e_test PRIVATE e2e_harness GTest::gtest_main)
add_dependencies(polled_e2e_test adc786)
if(TARGET nt786)
  add_dependencies(polled_e2e_test nt786)
endif()
gtest_discover_tests(polled_e2e_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
