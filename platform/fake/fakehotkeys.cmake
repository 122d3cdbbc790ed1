if(BRELLIX_WITH_QT)
  # The hot-key service interface: its signal's meta-object is compiled here
  # once, for every backend and for the fake.
  add_library(brellix_hotkeys STATIC ${CMAKE_SOURCE_DIR}/platform/HotKeys.h)
  target_link_libraries(brellix_hotkeys PUBLIC brellix_platform Qt6::Core)

  # The hot-key service without a desktop, for tests of the windows.
  add_library(brellix_fake_qt STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeHotKeys.cpp
              ${CMAKE_CURRENT_LIST_DIR}/FakeHotKeys.h)
  target_link_libraries(brellix_fake_qt PUBLIC brellix_fake brellix_hotkeys)
endif()
