# The Win32 desktop services, run under wine on the X test session. They exist
# only in the cross build (cmake/toolchain-mingw64.cmake).
if(WIN32)
  add_library(brellix_win32_testwindow STATIC ${CMAKE_CURRENT_LIST_DIR}/TestWindow.cpp)
  target_link_libraries(brellix_win32_testwindow PUBLIC user32 gdi32)

  brellix_add_test(NAME win32_screen_test LABEL win32
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32_screen_test.cpp
                   LIBS brellix_native brellix_image brellix_win32_testwindow)
  brellix_add_test(NAME win32_pointer_test LABEL win32
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32_pointer_test.cpp
                   LIBS brellix_native brellix_win32_testwindow)
  brellix_add_test(NAME win32_hotkeys_test LABEL win32
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32_hotkeys_test.cpp
                   LIBS brellix_native brellix_win32_testwindow)

  # Starts brellix-find.exe itself, as a user would.
  brellix_add_test(NAME win32_find_test LABEL win32
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32_find_test.cpp
                   LIBS brellix_native brellix_image brellix_win32_testwindow)
  target_compile_definitions(win32_find_test PRIVATE
                             BRELLIX_FIND_EXE="$<TARGET_FILE:brellix-find>")
  add_dependencies(win32_find_test brellix-find)

  # Keeps wine's desktop open between the tests (see the test stage).
  add_executable(win32_desktop_holder ${CMAKE_CURRENT_LIST_DIR}/win32_desktop_holder.cpp)
  target_link_libraries(win32_desktop_holder PRIVATE user32)

  # The window with a known picture that the brellix.exe tests capture and
  # have clicked (see the program).
  add_executable(win32_click_target ${CMAKE_CURRENT_LIST_DIR}/win32_click_target.cpp)
  target_link_libraries(win32_click_target PRIVATE user32 gdi32)

  # One desktop, one cursor and one keyboard: these tests never run side by side.
  set_tests_properties(win32_screen_test win32_pointer_test win32_hotkeys_test win32_find_test
                       PROPERTIES RESOURCE_LOCK brellix_wine_desktop)
endif()

# brellix.exe itself, when the build has Qt for Windows (scripts/qt-windows.sh):
# scripts drive it from outside, as a user's input and later starts do, inside
# scripts/winesession.sh (stage 55). The installer test needs the installer
# that `cpack -G NSIS` puts into the build folder.
if(WIN32 AND TARGET brellix)
  add_test(NAME win32_program_test
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/win32_program_test.sh $<TARGET_FILE:brellix>)
  add_test(NAME win32_use_test
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/win32_use_test.sh $<TARGET_FILE:brellix>
                   $<TARGET_FILE:win32_click_target>)
  add_test(NAME win32_installer_test
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/win32_installer_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(win32_program_test win32_use_test win32_installer_test
                       PROPERTIES LABELS win32 TIMEOUT 900 RESOURCE_LOCK brellix_wine_desktop)
endif()
