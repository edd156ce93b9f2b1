# driver_bench: results per second from the simulated board through the real
# binding, per clock class. Run by hand (see the top of driver_bench.cc).
add_executable(driver_bench ${CMAKE_CURRENT_LIST_DIR}/driver_bench.cc)
target_link_libraries(driver_bench PRIVATE adc_binding)
set_target_properties(driver_bench PROPERTIES BUILD_RPATH "\$ORIGIN")
add_dependencies(driver_bench nt786)
