# The desktop services on KDE Plasma: KWin's screenshot service over the
# session bus for the grab, its fake-input Wayland protocol for the pointer.
# The protocol's description comes with Debian's plasma-wayland-protocols.
if(NOT WIN32)
  enable_language(C)
  find_package(PkgConfig REQUIRED)
  pkg_get_variable(brellix_kde_scanner wayland-scanner wayland_scanner)
  if(NOT brellix_kde_scanner)
    find_program(brellix_kde_scanner wayland-scanner REQUIRED)
  endif()
  find_file(BRELLIX_FAKE_INPUT_XML fake-input.xml PATHS /usr/share/plasma-wayland-protocols
            REQUIRED NO_DEFAULT_PATH)
  set(brellix_kde_generated ${CMAKE_BINARY_DIR}/platform/kde)
  set(header ${brellix_kde_generated}/fake-input-client-protocol.h)
  set(code ${brellix_kde_generated}/fake-input-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${brellix_kde_generated}
                     COMMAND ${brellix_kde_scanner} client-header ${BRELLIX_FAKE_INPUT_XML} ${header}
                     COMMAND ${brellix_kde_scanner} private-code ${BRELLIX_FAKE_INPUT_XML} ${code}
                     DEPENDS ${BRELLIX_FAKE_INPUT_XML}
                     COMMENT "wayland-scanner fake-input")
  add_library(brellix_kde STATIC ${CMAKE_CURRENT_LIST_DIR}/KWinScreen.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/KWinPointer.cpp ${header} ${code})
  target_include_directories(brellix_kde PRIVATE ${brellix_kde_generated})
  target_link_libraries(brellix_kde PUBLIC brellix_platform brellix_wayland brellix_sessionbus
                                    PRIVATE PkgConfig::WAYLAND_CLIENT)
endif()
