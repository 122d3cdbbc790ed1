# The desktop services on wlroots Wayland compositors: the screen grab through
# the screen-capture protocol, the pointer through the virtual-pointer
# protocol. The two protocols' descriptions live beside the code (Debian ships
# none); wayland-scanner turns them into the client glue at build time.
if(NOT WIN32)
  enable_language(C)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
  pkg_get_variable(brellix_wayland_scanner wayland-scanner wayland_scanner)
  if(NOT brellix_wayland_scanner)
    find_program(brellix_wayland_scanner wayland-scanner REQUIRED)
  endif()

  set(brellix_wayland_generated ${CMAKE_BINARY_DIR}/platform/wayland)
  set(brellix_wayland_protocol_sources)
  foreach(protocol wlr-screencopy-unstable-v1 wlr-virtual-pointer-unstable-v1)
    set(xml ${CMAKE_CURRENT_LIST_DIR}/protocols/${protocol}.xml)
    set(header ${brellix_wayland_generated}/${protocol}-client-protocol.h)
    set(code ${brellix_wayland_generated}/${protocol}-protocol.c)
    add_custom_command(OUTPUT ${header} ${code}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${brellix_wayland_generated}
                       COMMAND ${brellix_wayland_scanner} client-header ${xml} ${header}
                       COMMAND ${brellix_wayland_scanner} private-code ${xml} ${code}
                       DEPENDS ${xml}
                       COMMENT "wayland-scanner ${protocol}")
    list(APPEND brellix_wayland_protocol_sources ${header} ${code})
  endforeach()

  set(brellix_wayland_sources WaylandDisplay.cpp WaylandPixels.cpp WaylandScreen.cpp WaylandShmBuffer.cpp WaylandDamageWatch.cpp
                              WaylandPointer.cpp)
  list(TRANSFORM brellix_wayland_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_library(brellix_wayland STATIC ${brellix_wayland_sources}
              ${brellix_wayland_protocol_sources})
  target_include_directories(brellix_wayland PRIVATE ${brellix_wayland_generated})
  target_link_libraries(brellix_wayland PUBLIC brellix_platform PRIVATE PkgConfig::WAYLAND_CLIENT)
endif()
# Hot keys on Wayland: none can be had; the service says so.
if(BRELLIX_WITH_QT AND NOT WIN32)
  add_library(brellix_hotkeys_wayland STATIC ${CMAKE_CURRENT_LIST_DIR}/WaylandHotKeys.cpp
              ${CMAKE_CURRENT_LIST_DIR}/WaylandHotKeys.h)
  target_link_libraries(brellix_hotkeys_wayland PUBLIC brellix_hotkeys)
endif()
