# The desktop services on KDE Plasma: KWin's screen cast (a Wayland protocol
# that streams the primary output through PipeWire, read by the GNOME
# backend's stream reader) for the grab, with KWin's screenshot service over
# the session bus where the cast is refused; its fake-input Wayland protocol
# for the pointer, its output protocols for the primary output's place and
# scale. The protocols' descriptions come with Debian's
# plasma-wayland-protocols.
if(NOT WIN32)
  enable_language(C)
  find_package(PkgConfig REQUIRED)
  pkg_get_variable(brellix_kde_scanner wayland-scanner wayland_scanner)
  if(NOT brellix_kde_scanner)
    find_program(brellix_kde_scanner wayland-scanner REQUIRED)
  endif()
  set(brellix_kde_generated ${CMAKE_BINARY_DIR}/platform/kde)
  set(brellix_kde_glue)
  foreach(protocol fake-input kde-output-device-v2 kde-output-order-v1
                   zkde-screencast-unstable-v1)
    find_file(brellix_kde_xml_${protocol} ${protocol}.xml PATHS /usr/share/plasma-wayland-protocols
              REQUIRED NO_DEFAULT_PATH)
    set(xml ${brellix_kde_xml_${protocol}})
    set(header ${brellix_kde_generated}/${protocol}-client-protocol.h)
    set(code ${brellix_kde_generated}/${protocol}-protocol.c)
    add_custom_command(OUTPUT ${header} ${code}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${brellix_kde_generated}
                       COMMAND ${brellix_kde_scanner} client-header ${xml} ${header}
                       COMMAND ${brellix_kde_scanner} private-code ${xml} ${code}
                       DEPENDS ${xml}
                       COMMENT "wayland-scanner ${protocol}")
    list(APPEND brellix_kde_glue ${header} ${code})
  endforeach()
  set(brellix_kde_sources KWinScreen.cpp KWinScreenCast.cpp KWinCastScreen.cpp
                          KWinScreenChoice.cpp KWinPointer.cpp KWinOutputs.cpp)
  list(TRANSFORM brellix_kde_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_library(brellix_kde STATIC ${brellix_kde_sources} ${brellix_kde_glue})
  target_include_directories(brellix_kde PRIVATE ${brellix_kde_generated})
  target_link_libraries(
    brellix_kde
    PUBLIC brellix_platform brellix_wayland brellix_sessionbus brellix_gnome
    PRIVATE PkgConfig::WAYLAND_CLIENT)
endif()
