# Clock, clock classes, converter protocol, timed acquisition: adc_board.
add_library(adc_board STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cc
  ${CMAKE_CURRENT_LIST_DIR}/clock_class.cc
  ${CMAKE_CURRENT_LIST_DIR}/converter.cc
  ${CMAKE_CURRENT_LIST_DIR}/scan_acquisition.cc)
target_link_libraries(adc_board PUBLIC adc_binding adc_console adc_settings)

add_library(adc_board_testing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/testing/fake_clock.cc
  ${CMAKE_CURRENT_LIST_DIR}/testing/port_double.cc)
target_link_libraries(adc_board_testing PUBLIC adc_board adc_binding)
