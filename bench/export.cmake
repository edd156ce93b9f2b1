# The export benchmark (not a test): 10^6 scans of 8 points written by the
# scan export's writer and by fprintf with the same formats, compared byte
# for byte, both timed:
#   cmake --build <build> --target export_bench && <build>/export_bench [folder]
add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cc)
target_link_libraries(export_bench PRIVATE adc_scan)
