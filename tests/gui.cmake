# GUI tests run headless on the offscreen platform, with a pinned locale and a
# private runtime folder (the single-instance lock lives there).
if(TARGET quillet_gui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set(CMAKE_AUTOMOC ON)
  # The recording fakes of the services, the reset of every test hook, and the one main of
  # the GUI test programs.
  add_library(quillet_guitest_support STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/support/testservices.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/fakeclock.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/guitestmain.cpp)
  target_link_libraries(quillet_guitest_support PUBLIC quillet_gui quillet_test_support GTest::gtest)
  if(QUILLET_SANITIZE)
    target_compile_definitions(quillet_guitest_support PRIVATE
      QUILLET_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/support/lsan-qt.supp")
  endif()
  # protect/ui: the field settings dialogs, built as guitest_protect.
  set(gui_dirs ${QUILLET_GUI_TEST_DIRS} protect/ui)
  foreach(dir ${gui_dirs})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    string(REGEX REPLACE "/.*" "" name ${dir})
    if(srcs)
      add_executable(guitest_${name} ${srcs})
      target_link_libraries(guitest_${name} PRIVATE quillet_guitest_support Qt6::Test GTest::gtest
        GTest::gmock)
      target_compile_definitions(guitest_${name} PRIVATE QUILLET_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
      set(rt ${CMAKE_BINARY_DIR}/test-runtime)
      file(MAKE_DIRECTORY ${rt})
      quillet_discover_tests(guitest_${name}
        "QT_QPA_PLATFORM=offscreen;LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8;XDG_RUNTIME_DIR=${rt}")
    endif()
  endforeach()
endif()
