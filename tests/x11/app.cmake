# The program as a user runs it, on the X test session, with a target window
# that shows a picture and reports the clicks it receives. The same target
# serves the reliability tests of the program.
if(TARGET brellix)
  find_package(X11 REQUIRED)
  add_executable(app_target ${CMAKE_CURRENT_LIST_DIR}/app_target.cpp)
  target_link_libraries(app_target PRIVATE Qt6::Widgets)

  brellix_add_test(NAME app_run_x11 LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_run_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/app_reach_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/app_capture_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/app_desktop.cpp
                   LIBS Qt6::Core X11::X11 X11::Xtst)
  target_compile_definitions(app_run_x11 PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>"
                                                 BRELLIX_TARGET_PATH="$<TARGET_FILE:app_target>")
  add_dependencies(app_run_x11 brellix app_target)
  # It moves the pointer and types on the shared display: nothing else may
  # run on the display meanwhile.
  set_tests_properties(app_run_x11 PROPERTIES RUN_SERIAL TRUE)
endif()

# Later starts of the program reaching the one that runs.
if(TARGET brellix)
  brellix_add_test(NAME app_remote_x11 LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_remote_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/app_desktop.cpp
                   LIBS brellix_remote Qt6::Core X11::X11 X11::Xtst)
  target_compile_definitions(app_remote_x11 PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>"
                                                    BRELLIX_TARGET_PATH="$<TARGET_FILE:app_target>")
  add_dependencies(app_remote_x11 brellix app_target)
  set_tests_properties(app_remote_x11 PROPERTIES RUN_SERIAL TRUE)
endif()

# Every way of quitting, in every state of the program.
if(TARGET brellix)
  brellix_add_test(NAME app_quit_x11 LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_quit_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/app_desktop.cpp
                   LIBS Qt6::Core X11::X11 X11::Xtst)
  target_compile_definitions(app_quit_x11 PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>"
                                                  BRELLIX_TARGET_PATH="$<TARGET_FILE:app_target>")
  add_dependencies(app_quit_x11 brellix app_target)
  set_tests_properties(app_quit_x11 PROPERTIES RUN_SERIAL TRUE)
endif()

# A run never clicks the program's own windows.
if(TARGET brellix)
  brellix_add_test(NAME app_ownwindows_x11 LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_ownwindows_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/app_desktop.cpp
                   LIBS Qt6::Core X11::X11 X11::Xtst)
  target_compile_definitions(app_ownwindows_x11 PRIVATE
                             BRELLIX_APP_PATH="$<TARGET_FILE:brellix>"
                             BRELLIX_TARGET_PATH="$<TARGET_FILE:app_target>")
  add_dependencies(app_ownwindows_x11 brellix app_target)
  set_tests_properties(app_ownwindows_x11 PROPERTIES RUN_SERIAL TRUE)
endif()

# Definitions saved to files, opened, started and saved from the command line.
if(TARGET brellix)
  brellix_add_test(NAME app_files_x11 LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_files_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/app_desktop.cpp
                   LIBS brellix_engine Qt6::Core X11::X11 X11::Xtst)
  target_compile_definitions(app_files_x11 PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>"
                                                   BRELLIX_TARGET_PATH="$<TARGET_FILE:app_target>")
  add_dependencies(app_files_x11 brellix app_target)
  set_tests_properties(app_files_x11 PROPERTIES RUN_SERIAL TRUE)
endif()
