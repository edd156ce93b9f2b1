# End-to-end cases of the scripted commands (adc786 probe | read | scan):
# the real program on the simulated board without a terminal, and the
# interactive export of the same set-up through tmux to hold the text
# output against. (After harness.cmake, whose driver folder it uses.)
add_executable(scripted_e2e_test ${CMAKE_CURRENT_LIST_DIR}/scripted_e2e_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/command_run.cc)
target_link_libraries(scripted_e2e_test PRIVATE e2e_harness util GTest::gtest_main)
target_compile_definitions(scripted_e2e_test PRIVATE
  ADC786_BUILD_DIR="${CMAKE_BINARY_DIR}" ADC786_E2E_DRIVER_DIR="${E2E_DRIVER_DIR}")
add_dependencies(scripted_e2e_test adc786 e2e_driver)
gtest_discover_tests(scripted_e2e_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
