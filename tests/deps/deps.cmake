# The check that every program the repository calls comes from a package that
# scripts/install-deps installs, run on small repositories of its own.
add_test(NAME check_deps
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-deps-test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(check_deps PROPERTIES TIMEOUT 600)
