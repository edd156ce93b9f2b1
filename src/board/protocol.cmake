# Clock, clock classes, converter protocol, timed acquisition: adc_board.
add_library(adc_board_testing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/testing/fake_clock.cc
  ${CMAKE_CURRENT_LIST_DIR}/testing/port_double.cc)
target_link_libraries(adc_board_testing PUBLIC adc_binding)
