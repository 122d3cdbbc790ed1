# The region picker and the About box, each in an executable of its own.
if(BRELLIX_WITH_QT)
  set(picker_about_libs brellix_fake brellix_image_qt brellix_engine_qt Qt6::Widgets)
  if(TARGET brellix_ui)
    list(APPEND picker_about_libs brellix_ui)
    set(picker_sources)
    set(about_sources)
  else()
    # Until the windows have a library of their own, the tests build them.
    set(picker_sources ${CMAKE_SOURCE_DIR}/ui/uCopy.cpp ${CMAKE_SOURCE_DIR}/ui/uCopy.h)
    set(about_sources ${CMAKE_SOURCE_DIR}/ui/UAbout.cpp ${CMAKE_SOURCE_DIR}/ui/UAbout.h)
  endif()
  brellix_add_test(NAME picker_gui LABEL gui
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/picker_window.cpp ${picker_sources}
                   LIBS ${picker_about_libs})
  brellix_add_test(NAME about_gui LABEL gui
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/about_box.cpp ${about_sources}
                   LIBS ${picker_about_libs})
endif()
