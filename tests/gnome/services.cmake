# GNOME's desktop services on headless mutter. These tests run inside the
# session of scripts/gnomesession.sh (scripts/stages/60-gnome.sh runs them
# there), never in the plain X test run: the label keeps them apart.
if(TARGET brellix_native AND TARGET wayland_target AND TARGET brellix-find)
  find_package(PkgConfig REQUIRED)
  brellix_add_test(NAME gnome_services_test LABEL gnome
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/gnome_services_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/gnome_session.cpp
                   LIBS brellix_native brellix_gnome brellix_engine brellix_wayland_testsession)
  target_compile_definitions(
    gnome_services_test PRIVATE BRELLIX_WAYLAND_TARGET_PATH="$<TARGET_FILE:wayland_target>"
                                BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>")
  add_dependencies(gnome_services_test wayland_target brellix-find)
endif()
