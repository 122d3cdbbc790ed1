# The program's command line and the naming of its remote channel.
if(TARGET brellix_remote)
  brellix_add_test(NAME app_commandline_test LABEL unit
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_commandline_test.cpp
                   LIBS brellix_remote)
endif()
