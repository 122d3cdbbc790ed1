# The Win32 desktop services of the Windows build: the screen copy, the pointer
# and the hot keys. The X11 backend provides brellix_native elsewhere.
if(WIN32)
  add_library(brellix_native STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Win32Screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32Duplication.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32Pointer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32Dpi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32Native.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32HotKeyRegistry.cpp)
  target_compile_definitions(brellix_native PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(brellix_native PUBLIC brellix_platform user32 gdi32 d3d11 dxgi)

  # The Qt side of the hot keys, for the program's main window.
  if(BRELLIX_WITH_QT)
    add_library(brellix_hotkeys_native STATIC ${CMAKE_CURRENT_LIST_DIR}/Win32HotKeys.cpp
                ${CMAKE_CURRENT_LIST_DIR}/Win32HotKeys.h ${CMAKE_SOURCE_DIR}/platform/HotKeysNative.h)
    target_compile_definitions(brellix_hotkeys_native PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
    target_link_libraries(brellix_hotkeys_native PUBLIC brellix_hotkeys brellix_native Qt6::Core
                                                        Qt6::Gui Qt6::Widgets)
  endif()
endif()
