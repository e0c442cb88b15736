# The Qt application: framework, shell, main window, update check, the field
# settings dialogs of protect/ui/, and the compiled-in resources of res/.
find_package(Qt6 REQUIRED COMPONENTS Widgets Network Svg DBus)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

file(GLOB QUILLET_GUI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/framework/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainwnd/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/update/*.cpp
  ${PROJECT_SOURCE_DIR}/res/*.cpp
  ${PROJECT_SOURCE_DIR}/res/*.qrc)
# The entry (src/main.cpp) wires the layers together; it is not part of the library.
set(QUILLET_APP_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
# The field settings dialogs of protect/ (the rest of protect/ is in the Qt-free library).
list(APPEND QUILLET_GUI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/protect/ui/dialogautopassword.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/protect/ui/dialogboxprop.cpp)

if(QUILLET_GUI_SOURCES)
  add_library(quillet_gui STATIC ${QUILLET_GUI_SOURCES})
  target_include_directories(quillet_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  target_link_libraries(quillet_gui PUBLIC quillet_core Qt6::Widgets Qt6::Network Qt6::Svg Qt6::DBus)
  # X11: the taskbar setting sends the window manager a state change itself.
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(XCB IMPORTED_TARGET xcb)
  endif()
  if(XCB_FOUND)
    target_link_libraries(quillet_gui PUBLIC PkgConfig::XCB)
    target_compile_definitions(quillet_gui PRIVATE QUILLET_HAVE_XCB)
  endif()
  # The help pages go beside the executables: help/<context number>.html.
  file(GLOB QUILLET_HELP_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/res/help/*.html)
  add_custom_target(quillet_help ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/help
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUILLET_HELP_PAGES} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/help/
    DEPENDS ${QUILLET_HELP_PAGES})
  add_dependencies(quillet_gui quillet_help)
  if(EXISTS ${QUILLET_APP_MAIN})
    add_executable(Quillet ${QUILLET_APP_MAIN})
    target_link_libraries(Quillet PRIVATE quillet_gui)
  endif()
endif()
