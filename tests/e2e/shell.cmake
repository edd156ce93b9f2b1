# End-to-end cases of the shell: start-up paths, main menu, address dialog,
# save prompt, terminal size, command line.
add_executable(shell_e2e_test ${CMAKE_CURRENT_LIST_DIR}/shell_e2e_test.cc)
target_link_libraries(shell_e2e_test PRIVATE e2e_harness GTest::gtest_main)
add_dependencies(shell_e2e_test adc786)
if(TARGET nt786)
  add_dependencies(shell_e2e_test nt786)
endif()
# A driver library that lacks an entry point, for the CheckLibFuncs failure.
if(TARGET nt786test_no_write)
  add_dependencies(shell_e2e_test nt786test_no_write)
  target_compile_definitions(shell_e2e_test PRIVATE
    DRIVER_WITHOUT_WRITE="$<TARGET_FILE:nt786test_no_write>")
endif()
gtest_discover_tests(shell_e2e_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
