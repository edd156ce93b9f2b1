# Driver binding: adc_binding, and its tests against small test libraries.
add_library(adc_binding STATIC ${CMAKE_CURRENT_LIST_DIR}/driver_binding.cc)
target_link_libraries(adc_binding PUBLIC ${CMAKE_DL_LIBS})
