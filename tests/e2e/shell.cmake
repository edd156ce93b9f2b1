# End-to-end cases of the shell: start-up paths, main menu, address dialog,
# save prompt, terminal size.
add_executable(shell_e2e_test ${CMAKE_CURRENT_LIST_DIR}/shell_e2e_test.cc)
target_link_libraries(shell_e2e_test PRIVATE e2e_harness GTest::gtest_main)
add_dependencies(shell_e2e_test adc786)
if(TARGET nt786)
  add_dependencies(shell_e2e_test nt786)
endif()
gtest_discover_tests(shell_e2e_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
