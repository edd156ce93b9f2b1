# The polled-mode benchmark: readings per second, overruns, bytes per reading
# and key latency through tmux on the simulated board. Not a test:
#   cmake --build <build> --target polled_bench
# or bench/polled_bench.sh <build> [seconds].
add_custom_target(polled_bench
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/polled_bench.sh ${CMAKE_BINARY_DIR} 20
  USES_TERMINAL
  COMMENT "Polled mode through tmux on the simulated board")
if(TARGET adc786)
  add_dependencies(polled_bench adc786)
endif()
if(TARGET nt786)
  add_dependencies(polled_bench nt786)
endif()
