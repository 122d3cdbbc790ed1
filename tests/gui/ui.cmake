# The definition panel and the main window, on Qt's offscreen platform.
if(BRELLIX_WITH_QT AND TARGET brellix_ui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set(ui_test_libs brellix_ui brellix_fake brellix_fake_qt Qt6::Test)
  brellix_add_test(NAME ui_define_gui LABEL gui
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_define_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/ui_capture_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/PanelFixture.h
                           ${CMAKE_CURRENT_LIST_DIR}/ui_testmain.cpp
                   LIBS ${ui_test_libs})
  brellix_add_test(NAME ui_mainform_gui LABEL gui
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_mainform_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/ui_ownwindows_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/ui_testmain.cpp
                   LIBS ${ui_test_libs})
  brellix_add_test(NAME ui_files_gui LABEL gui
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_files_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/ui_testmain.cpp
                   LIBS ${ui_test_libs})
endif()
