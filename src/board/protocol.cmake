# Clock, clock classes, converter protocol, timed acquisition and the stop
# request that ends their long waits: adc_board.
add_library(adc_board STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cc
  ${CMAKE_CURRENT_LIST_DIR}/clock_class.cc
  ${CMAKE_CURRENT_LIST_DIR}/converter.cc
  ${CMAKE_CURRENT_LIST_DIR}/scan_acquisition.cc
  ${CMAKE_CURRENT_LIST_DIR}/calibration_notice.cc
  ${CMAKE_CURRENT_LIST_DIR}/stop_request.cc)
target_link_libraries(adc_board PUBLIC adc_binding adc_console adc_settings)

# Test doubles other rooms use too: the scripted port, the fake clock and a
# small board model on top of them.
add_library(adc_board_testing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/testing/fake_clock.cc
  ${CMAKE_CURRENT_LIST_DIR}/testing/port_double.cc
  ${CMAKE_CURRENT_LIST_DIR}/testing/board_model.cc)
target_link_libraries(adc_board_testing PUBLIC adc_board adc_binding)

add_executable(board_protocol_test
  ${CMAKE_CURRENT_LIST_DIR}/clock_class_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/converter_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/scan_acquisition_test.cc)
target_link_libraries(board_protocol_test PRIVATE adc_board_testing GTest::gtest_main)
gtest_discover_tests(board_protocol_test)

# Counts every allocation of its own process, so it has a binary of its own.
add_executable(board_allocation_test ${CMAKE_CURRENT_LIST_DIR}/scan_allocation_test.cc)
target_link_libraries(board_allocation_test PRIVATE adc_board_testing GTest::gtest_main)
gtest_discover_tests(board_allocation_test)

# The settling wait prints, so its test runs on the in-memory screen.
if(TARGET adc_console_testing)
  add_executable(board_settling_test ${CMAKE_CURRENT_LIST_DIR}/settling_test.cc)
  target_link_libraries(board_settling_test PRIVATE adc_board_testing adc_console_testing GTest::gtest_main)
  gtest_discover_tests(board_settling_test)
endif()
