# The tmux harness every room's end-to-end cases link. Cases register with
# gtest_discover_tests(... PROPERTIES RUN_SERIAL TRUE TIMEOUT 300) and depend
# on adc786 and nt786 being built.
add_library(e2e_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/tmux_session.cc)
target_include_directories(e2e_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(e2e_harness PRIVATE ADC786_BUILD_DIR="${CMAKE_BINARY_DIR}")

# The cases meet the simulated board whichever driver the build installs as
# libnt786.so: the build's own adc786 is started with this folder, holding
# the simulator under that name, ahead of its $ORIGIN on the library path.
set(E2E_DRIVER_DIR ${CMAKE_BINARY_DIR}/e2e-driver)
add_custom_command(OUTPUT ${E2E_DRIVER_DIR}/libnt786.so
  COMMAND ${CMAKE_COMMAND} -E make_directory ${E2E_DRIVER_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:nt786-sim> ${E2E_DRIVER_DIR}/libnt786.so
  DEPENDS nt786-sim
  COMMENT "Simulated board for the end-to-end tests")
add_custom_target(e2e_driver ALL DEPENDS ${E2E_DRIVER_DIR}/libnt786.so)
add_dependencies(e2e_harness e2e_driver)
target_compile_definitions(e2e_harness PRIVATE ADC786_E2E_DRIVER_DIR="${E2E_DRIVER_DIR}")
