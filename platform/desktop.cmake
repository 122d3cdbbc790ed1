# The native desktop of the Linux build: X11, a wlroots Wayland compositor, GNOME's or KDE's,
# chosen once by the session (NativeDesktop.cpp). The screen grab and the
# pointer are plain C++; the hot keys need Qt.
if(NOT WIN32)
  add_library(brellix_native STATIC ${CMAKE_CURRENT_LIST_DIR}/NativeDesktop.cpp
              ${CMAKE_CURRENT_LIST_DIR}/NativeDesktop.h)
  target_link_libraries(brellix_native PUBLIC brellix_x11 brellix_wayland brellix_gnome
                                              brellix_kde brellix_portal)
endif()
if(BRELLIX_WITH_QT AND NOT WIN32)
  add_library(brellix_hotkeys_native STATIC ${CMAKE_CURRENT_LIST_DIR}/NativeHotKeys.cpp
              ${CMAKE_CURRENT_LIST_DIR}/HotKeysNative.h)
  target_link_libraries(brellix_hotkeys_native PUBLIC brellix_hotkeys_x11 brellix_hotkeys_wayland
                                                      brellix_native)
endif()
