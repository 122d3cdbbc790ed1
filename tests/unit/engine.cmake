# The click definition and the click controller, on the fake desktop.
brellix_add_test(
  NAME engine_object_test
  LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_main.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engine_definition_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engine_controller_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engine_ownwindows_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engine_refused_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engine_grabguard_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engine_searchthread_test.cpp
  LIBS brellix_engine_qt brellix_fake Qt6::Core)
