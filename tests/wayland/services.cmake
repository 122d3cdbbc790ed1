# The Wayland desktop services on headless sway, each test executable in a
# session of its own (scripts/waylandsession.sh): grabs against grim, clicks
# against a native Wayland window, the failures that must stay failed grabs.
if(TARGET brellix_native AND TARGET brellix_hotkeys_native)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(wayland_target ${CMAKE_CURRENT_LIST_DIR}/wayland_target.cpp)
  target_link_libraries(wayland_target PRIVATE Qt6::Gui)

  add_library(brellix_wayland_testsession STATIC ${CMAKE_CURRENT_LIST_DIR}/wayland_session.cpp)
  target_link_libraries(brellix_wayland_testsession PUBLIC brellix_platform Qt6::Core)
  target_compile_definitions(brellix_wayland_testsession
                             PRIVATE BRELLIX_WAYLAND_TARGET_PATH="$<TARGET_FILE:wayland_target>")
  add_dependencies(brellix_wayland_testsession wayland_target)

  set(session ${CMAKE_SOURCE_DIR}/scripts/waylandsession.sh)
  brellix_add_test(NAME wayland_services_test LABEL wayland SESSION ${session}
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_services_test.cpp
                   LIBS brellix_hotkeys_native brellix_wayland_testsession)
  brellix_add_test(NAME wayland_failures_test LABEL wayland SESSION ${session}
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_failures_test.cpp
                   LIBS brellix_native brellix_wayland_testsession)
  # The generated protocol headers, for tests that speak the protocol too.
  target_include_directories(wayland_failures_test PRIVATE ${CMAKE_BINARY_DIR}/platform/wayland)
  target_link_libraries(wayland_failures_test PRIVATE PkgConfig::WAYLAND_CLIENT)
endif()
