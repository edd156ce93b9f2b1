# Sampling runs, calibration times and reading times on the simulated board
# in real time (acquisition_bench.cc says how to run each part); it sits
# beside libnt786.so and finds it through $ORIGIN. bench/scan_before_after.sh
# builds this file as the whole bench/ of another commit's tree, so it asks
# only for what every such tree has.

# The reading of a sampling run's trace that the scan benchmarks share.
add_library(scan_trace STATIC ${CMAKE_CURRENT_LIST_DIR}/scan_trace.cc)
target_include_directories(scan_trace PUBLIC ${PROJECT_SOURCE_DIR})
if(TARGET adc_board_facts)
  target_link_libraries(scan_trace PUBLIC adc_board_facts)
endif()

set(acquisition_bench_sources
  acquisition_bench.cc
  bench_child.cc
  bench_figures.cc
  calibration_bench.cc
  machine_bench.cc
  readvolts_bench.cc
  run_watch.cc
  scan_bench.cc
  scan_case_start.cc
  scripted_bench.cc)
# The streamed runs, in a tree that has them.
if(TARGET adc_stream)
  list(APPEND acquisition_bench_sources streamed_bench.cc)
endif()
list(TRANSFORM acquisition_bench_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_executable(acquisition_bench ${acquisition_bench_sources})
if(TARGET adc_stream)
  target_link_libraries(acquisition_bench PRIVATE adc_stream adc_cli)
  target_compile_definitions(acquisition_bench PRIVATE ADC786_STREAMED_BENCH RUN_WATCH_SLEEPS)
endif()
# Its scripted part runs the build's adc786 scan beside it, on a pseudo-terminal.
target_link_libraries(acquisition_bench PRIVATE adc_board adc_scan scan_trace util)
if(TARGET adc_screens)
  target_link_libraries(acquisition_bench PRIVATE adc_screens)
endif()
set_target_properties(acquisition_bench PROPERTIES BUILD_RPATH "\$ORIGIN")
add_dependencies(acquisition_bench nt786 adc786)
if(TARGET e2e_driver)
  add_dependencies(acquisition_bench e2e_driver)
endif()
