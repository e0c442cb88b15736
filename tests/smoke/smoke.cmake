# The real-window smoke test: the built application under Xvfb with a window manager.
# It needs the application target, and skips (code 77) when the X tools are missing. With
# cmake and the build folder it also starts the build installed into a temporary prefix.
if(TARGET Quillet)
  add_test(NAME smoke_real_window
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/smoke.sh $<TARGET_FILE:Quillet> ${CMAKE_BINARY_DIR}/smoke
      ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(smoke_real_window PROPERTIES
    TIMEOUT 180
    SKIP_RETURN_CODE 77
    ENVIRONMENT "LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8")
endif()
