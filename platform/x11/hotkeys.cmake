# The system-wide hot keys on X11: key grabs on the root window, read through
# a connection of their own.
if(BRELLIX_WITH_QT AND NOT WIN32)
  find_package(X11 REQUIRED)
  add_library(brellix_hotkeys_x11 STATIC ${CMAKE_CURRENT_LIST_DIR}/X11HotKeys.cpp
              ${CMAKE_CURRENT_LIST_DIR}/X11HotKeys.h)
  target_link_libraries(brellix_hotkeys_x11 PUBLIC brellix_hotkeys Qt6::Core PRIVATE X11::X11)
endif()
