# End-to-end cases of detection and calibration on the simulated board.
add_executable(protocol_e2e_test ${CMAKE_CURRENT_LIST_DIR}/protocol_e2e_test.cc)
target_link_libraries(protocol_e2e_test PRIVATE e2e_harness GTest::gtest_main)
add_dependencies(protocol_e2e_test adc786)
if(TARGET nt786)
  add_dependencies(protocol_e2e_test nt786)
endif()
gtest_discover_tests(protocol_e2e_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
