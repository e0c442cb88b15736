# Installs the build into a temporary prefix and checks the tree: the files, the desktop
# entry, the AppStream data, the icons, the help pages and the manual pages. It needs every
# target built; it skips (code 77) when the checking tools are missing.
add_test(NAME install_tree
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-install.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
    ${PROJECT_SOURCE_DIR})
set_tests_properties(install_tree PROPERTIES
  TIMEOUT 120
  SKIP_RETURN_CODE 77
  ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8")
