# The desktop portal on headless gnome-shell: the program under test reaches
# the session bus only through a filter that shows it the portal alone (as
# a sandbox would), so the choice falls to the portal. Run by
# scripts/stages/65-portal.sh inside `scripts/gnomesession.sh --shell`.
if(TARGET brellix_desktop_testsession AND TARGET brellix-find)
  brellix_add_test(NAME portal_test LABEL portal
                   SOURCES ${CMAKE_SOURCE_DIR}/tests/portal/portal_test.cpp
                           ${CMAKE_SOURCE_DIR}/tests/portal/PortalHarness.cpp
                   LIBS brellix_native brellix_gnome brellix_portal brellix_desktop_testsession)
  target_compile_definitions(portal_test PRIVATE BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>")
  add_dependencies(portal_test brellix-find)
endif()
