# The acquisition benchmark (not a test): sampling runs, calibration times and
# reading times on the simulated board in real time. It sits beside
# libnt786.so and finds it through $ORIGIN:
#   cmake --build <build> --target acquisition_bench nt786 && <build>/acquisition_bench
add_executable(acquisition_bench ${CMAKE_CURRENT_LIST_DIR}/acquisition_bench.cc)
target_link_libraries(acquisition_bench PRIVATE adc_board adc_scan scan_trace)
set_target_properties(acquisition_bench PROPERTIES BUILD_RPATH "\$ORIGIN")
if(TARGET nt786)
  add_dependencies(acquisition_bench nt786)
endif()
