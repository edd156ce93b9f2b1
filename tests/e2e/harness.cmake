# The tmux harness every room's end-to-end cases link. Cases register with
# gtest_discover_tests(... PROPERTIES RUN_SERIAL TRUE TIMEOUT 300) and depend
# on adc786 and nt786 being built.
add_library(e2e_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/tmux_session.cc)
target_include_directories(e2e_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(e2e_harness PRIVATE ADC786_BUILD_DIR="${CMAKE_BINARY_DIR}")
