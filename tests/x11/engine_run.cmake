# A click run on the X test session: the real screen grab, the real pointer
# and a real window that receives the clicks.
if(TARGET brellix_native)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  brellix_add_test(
    NAME engine_run_x11
    LABEL x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_run_test.cpp
    LIBS brellix_engine_qt brellix_native Qt6::Widgets Qt6::Test)
endif()
