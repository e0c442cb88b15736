# The check that every test of the build, discovered ones included, has a time-out.
add_test(NAME check_timeouts
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check-timeouts.py ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR})
set_tests_properties(check_timeouts PROPERTIES TIMEOUT 120)
