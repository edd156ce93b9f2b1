# How the test programs are compiled, applied to every target that links
# GoogleTest once all folders have defined theirs:
#   adc786_build_tests_fast()
#
# The code under test lives in the rooms' libraries and keeps the build
# type's optimisation. The tests' own code only calls it, so it compiles
# without optimisation, in half the time, and the test programs share one
# precompiled GoogleTest header instead of each compiling it anew.

include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

# The precompiled header's own target, an executable like the test programs
# that use it, so that its flags (-fPIE, -O0) are theirs.
add_executable(adc786_gtest_pch EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/support/gtest_pch.cc)
target_link_libraries(adc786_gtest_pch PRIVATE GTest::gtest_main)
target_compile_options(adc786_gtest_pch PRIVATE -O0)
target_precompile_headers(adc786_gtest_pch PRIVATE <gtest/gtest.h>)

function(adc786_build_tests_fast)
  adc786_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    if(target STREQUAL adc786_gtest_pch)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links OR NOT (type STREQUAL EXECUTABLE OR type STREQUAL STATIC_LIBRARY))
      continue()
    endif()
    if(NOT ("GTest::gtest_main" IN_LIST links OR "GTest::gtest" IN_LIST links))
      continue()
    endif()
    target_compile_options(${target} PRIVATE -O0)
    # A library is built with -fPIC, which the header's -fPIE would not fit.
    if(type STREQUAL EXECUTABLE)
      target_precompile_headers(${target} REUSE_FROM adc786_gtest_pch)
    endif()
  endforeach()
endfunction()
