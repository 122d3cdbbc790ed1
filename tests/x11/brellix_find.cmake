# brellix-find run as a program: on a private X server's live screen and on
# screenshot files.
if(TARGET brellix-find)
  brellix_add_test(NAME brellix_find_test LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/brellix_find_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/x11_test_server.cpp
                   LIBS brellix_engine X11::X11)
  target_compile_definitions(brellix_find_test
                             PRIVATE BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>")
  add_dependencies(brellix_find_test brellix-find)
endif()
