# The desktop services on GNOME: mutter's remote-desktop and screen-cast
# sessions over the session bus (GDBus), the frames through PipeWire. The
# screen and pointer over a cast session serve the desktop portal too. The
# frames are read by the Wayland backend's pixel conversion, whose wl_shm
# format names (wayland-client) say their byte order.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BRELLIX_PIPEWIRE REQUIRED IMPORTED_TARGET GLOBAL libpipewire-0.3)
  set(brellix_gnome_sources MutterSession.cpp PipeWireFrames.cpp CastScreen.cpp
                            CastPointer.cpp)
  list(TRANSFORM brellix_gnome_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_library(brellix_gnome STATIC ${brellix_gnome_sources})
  target_link_libraries(
    brellix_gnome
    PUBLIC brellix_platform brellix_wayland brellix_sessionbus
    PRIVATE PkgConfig::BRELLIX_PIPEWIRE PkgConfig::WAYLAND_CLIENT)
endif()
