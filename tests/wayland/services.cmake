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
  if(TARGET brellix-find)
    target_compile_definitions(wayland_services_test
                               PRIVATE BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>")
    add_dependencies(wayland_services_test brellix-find)
  endif()
  brellix_add_test(NAME wayland_outputs_test LABEL wayland SESSION ${session}
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_outputs_test.cpp
                   LIBS brellix_native brellix_wayland_testsession)
  if(TARGET brellix-find)
    target_compile_definitions(wayland_outputs_test
                               PRIVATE BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>")
    add_dependencies(wayland_outputs_test brellix-find)
  endif()
endif()

# The failures a real compositor shows only now and then, against a tiny
# compositor of the test's own; it needs no session.
if(TARGET brellix_wayland_testsession)
  pkg_check_modules(WAYLAND_SERVER REQUIRED IMPORTED_TARGET wayland-server)
  pkg_get_variable(scanner wayland-scanner wayland_scanner)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/protocols)
  set(headers)
  foreach(protocol wlr-screencopy-unstable-v1 wlr-virtual-pointer-unstable-v1)
    set(xml ${CMAKE_SOURCE_DIR}/platform/wayland/protocols/${protocol}.xml)
    set(header ${generated}/${protocol}-server-protocol.h)
    add_custom_command(OUTPUT ${header} COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
                       COMMAND ${scanner} server-header ${xml} ${header} DEPENDS ${xml})
    list(APPEND headers ${header})
  endforeach()
  brellix_add_test(NAME wayland_failures_test LABEL wayland
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_failures_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/FakeCompositor.cpp ${headers}
                   LIBS brellix_native brellix_wayland_testsession PkgConfig::WAYLAND_SERVER)
  target_include_directories(wayland_failures_test PRIVATE ${generated})
endif()

# The whole program on headless sway.
if(TARGET brellix)
  brellix_add_test(NAME wayland_program_test LABEL wayland SESSION ${session}
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_program_test.cpp
                   LIBS brellix_native brellix_wayland_testsession Qt6::Core)
  target_compile_definitions(wayland_program_test PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>")
  add_dependencies(wayland_program_test brellix)
endif()

# A Wayland desktop without those protocols (headless weston), with and
# without an X server: in the X test session, which gives the X server.
if(TARGET brellix)
  brellix_add_test(NAME wayland_weston_test LABEL wayland
                   SESSION ${CMAKE_SOURCE_DIR}/scripts/xsession.sh
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_weston_test.cpp
                   LIBS brellix_wayland_testsession Qt6::Core)
  target_compile_definitions(wayland_weston_test PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>")
  add_dependencies(wayland_weston_test brellix)
endif()

# The kept grab and the damage answers on headless sway, with the engine's
# finder.
if(TARGET brellix_wayland_testsession AND TARGET brellix_engine)
  brellix_add_test(NAME wayland_damage_test LABEL wayland SESSION ${session}
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_damage_test.cpp
                   LIBS brellix_native brellix_engine brellix_wayland_testsession)
endif()
