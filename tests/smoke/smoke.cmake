# The real-window smoke test: the built application under Xvfb with a window manager.
# It needs the application target, and skips (code 77) when the X tools are missing. With
# cmake and the build folder it also starts the build installed into a temporary prefix.
# It takes about 150 s on a busy machine; its waits are long upper bounds
# (QUILLET_WAIT_FACTOR, tests/support/xsession.sh), and so is its time-out.
if(TARGET Quillet)
  add_test(NAME smoke_real_window
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/smoke.sh $<TARGET_FILE:Quillet> ${CMAKE_BINARY_DIR}/smoke
      ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(smoke_real_window PROPERTIES
    TIMEOUT 1200
    SKIP_RETURN_CODE 77
    ENVIRONMENT "LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8")
endif()

# Under the sanitizers the application writes its reports (errors, leaks) to files, and a
# check after the smoke test fails on any: the smoke test looks at windows and files, not
# at how the application ended.
if(TARGET Quillet AND QUILLET_SANITIZE)
  set(reports ${CMAKE_BINARY_DIR}/smoke/sanitizer-reports)
  set_property(TEST smoke_real_window APPEND PROPERTY ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:log_path=${reports}/asan"
    "UBSAN_OPTIONS=print_stacktrace=1:log_path=${reports}/ubsan"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan-qt.supp:print_suppressions=0")
  set_property(TEST smoke_real_window APPEND PROPERTY FIXTURES_REQUIRED smoke_reports)
  add_test(NAME smoke_sanitizer_reports_clear
    COMMAND sh -c "rm -rf '${reports}' && mkdir -p '${reports}'")
  add_test(NAME smoke_sanitizer_reports
    COMMAND sh -c "if ls '${reports}'/* >/dev/null 2>&1; then cat '${reports}'/*; exit 1; fi")
  set_tests_properties(smoke_sanitizer_reports_clear PROPERTIES FIXTURES_SETUP smoke_reports TIMEOUT 60)
  set_tests_properties(smoke_sanitizer_reports PROPERTIES FIXTURES_CLEANUP smoke_reports TIMEOUT 60)
endif()
