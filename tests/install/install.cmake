# Installs the build into a temporary prefix and checks the tree: the files, the desktop
# entry, the AppStream data, the icons, the help pages, the manual pages and the programs'
# hardening (fortification only where the build has it). It needs every target built; it
# skips (code 77) when the checking tools are missing.
add_test(NAME install_tree
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-install.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
    ${PROJECT_SOURCE_DIR} "$<IF:${QUILLET_FORTIFIED},1,0>")
set_tests_properties(install_tree PROPERTIES
  TIMEOUT 120
  SKIP_RETURN_CODE 77
  ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8")

# The hardening check itself, on small programs built with each protection taken back.
add_test(NAME install_hardening_check
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-hardening-test.sh ${CMAKE_CXX_COMPILER})
set_tests_properties(install_hardening_check PROPERTIES TIMEOUT 120)
