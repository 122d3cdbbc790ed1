# GNOME's desktop services on headless mutter. These tests run inside the
# session of scripts/gnomesession.sh (scripts/stages/60-gnome.sh runs them
# there), never in the plain X test run: the label keeps them apart.
if(TARGET brellix_native AND TARGET wayland_target AND TARGET brellix-find)
  # Shared with the KDE tests: windows that the desktop places itself.
  add_library(brellix_desktop_testsession STATIC ${CMAKE_CURRENT_LIST_DIR}/gnome_session.cpp)
  target_link_libraries(brellix_desktop_testsession PUBLIC brellix_wayland_testsession)
  add_dependencies(brellix_desktop_testsession wayland_target)

  brellix_add_test(NAME gnome_services_test LABEL gnome
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/gnome_services_test.cpp
                   LIBS brellix_native brellix_gnome brellix_engine brellix_desktop_testsession)
  target_compile_definitions(gnome_services_test
                             PRIVATE BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>")
  add_dependencies(gnome_services_test brellix-find)
endif()
if(TARGET brellix_desktop_testsession AND TARGET brellix)
  brellix_add_test(NAME gnome_program_test LABEL gnome
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/gnome_program_test.cpp
                   LIBS brellix_native brellix_engine brellix_desktop_testsession)
  target_compile_definitions(gnome_program_test PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>")
  add_dependencies(gnome_program_test brellix)
endif()
# The kept frame and the damage answers, with the engine's finder.
if(TARGET brellix_desktop_testsession)
  brellix_add_test(NAME gnome_damage_test LABEL gnome
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/gnome_damage_test.cpp
                   LIBS brellix_native brellix_gnome brellix_engine brellix_desktop_testsession)
endif()
