# The include-direction check (scripts/check-layers), run on small trees of its own and on
# the repository.
add_test(NAME check_layers
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-layers-test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(check_layers PROPERTIES TIMEOUT 300)
