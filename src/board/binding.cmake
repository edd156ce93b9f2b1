# Driver binding: adc_binding, and its tests against small test libraries.
add_library(adc_binding STATIC ${CMAKE_CURRENT_LIST_DIR}/driver_binding.cc)
target_link_libraries(adc_binding PUBLIC ${CMAKE_DL_LIBS})

include(${CMAKE_CURRENT_LIST_DIR}/testlibs/testlibs.cmake)
add_executable(binding_tests ${CMAKE_CURRENT_LIST_DIR}/driver_binding_test.cc)
target_link_libraries(binding_tests PRIVATE adc_binding adc_test_support GTest::gtest_main)
# Beside libnt786.so in the build tree, found through $ORIGIN as adc786 finds it.
set_target_properties(binding_tests PROPERTIES BUILD_RPATH "\$ORIGIN")
add_dependencies(binding_tests nt786)
target_compile_definitions(binding_tests PRIVATE ADC786_DRIVER_NAME="${ADC786_DRIVER}")
foreach(lib no_write init_only no_init init_fails reads_fail)
  string(TOUPPER ${lib} upper)
  target_compile_definitions(binding_tests PRIVATE TESTLIB_${upper}="$<TARGET_FILE:nt786test_${lib}>")
  add_dependencies(binding_tests nt786test_${lib})
endforeach()
gtest_discover_tests(binding_tests)
