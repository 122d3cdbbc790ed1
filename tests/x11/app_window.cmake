# The main window on desktops with and without a system tray, each test on a
# private X session of its own (Xvfb, openbox, trayer or none).
if(TARGET brellix)
  find_package(X11 REQUIRED)
  brellix_add_test(NAME app_window_x11 LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_minimise_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/reliability_session.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/x11_test_server.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/app_desktop.cpp
                   LIBS Qt6::Core X11::X11 X11::Xtst)
  target_compile_definitions(app_window_x11 PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>"
                                                    BRELLIX_TARGET_PATH="$<TARGET_FILE:app_target>")
  add_dependencies(app_window_x11 brellix app_target)
endif()
