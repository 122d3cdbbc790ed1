# The hot-key services: the X11 one on the X test session, the fake one
# against the same rules.
if(BRELLIX_WITH_QT AND NOT WIN32)
  find_package(X11 REQUIRED)
  brellix_add_test(NAME hotkeys_x11 LABEL x11 SOURCES ${CMAKE_CURRENT_LIST_DIR}/hotkeys_x11.cpp
                   LIBS brellix_hotkeys_native brellix_fake_qt X11::X11)
  # It types on the shared display and switches the lock keys: nothing else
  # may run on the display meanwhile.
  set_tests_properties(hotkeys_x11 PROPERTIES RUN_SERIAL TRUE)
endif()
