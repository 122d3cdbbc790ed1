# brellix-find run as a program: on a private X server's live screen and on
# screenshot files.
if(TARGET brellix-find)
  brellix_add_test(NAME brellix_find_test LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/brellix_find_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/FindRun.h
                           ${CMAKE_CURRENT_LIST_DIR}/x11_test_server.cpp
                   LIBS brellix_engine X11::X11)
  target_compile_definitions(brellix_find_test
                             PRIVATE BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>")
  add_dependencies(brellix_find_test brellix-find)
endif()

# brellix-find on picture files that ImageMagick, Qt and other writers make;
# the files play the screen, so no display is needed.
if(TARGET brellix-find AND BRELLIX_WITH_QT)
  brellix_add_test(NAME brellix_find_files LABEL unit
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/brellix_find_files_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/FindRun.h
                   LIBS brellix_image Qt6::Gui)
  target_compile_definitions(brellix_find_files
                             PRIVATE BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>")
  add_dependencies(brellix_find_files brellix-find)
endif()
