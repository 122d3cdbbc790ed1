# KDE Plasma's desktop services on headless KWin. These tests run inside the
# session of scripts/kdesession.sh (scripts/stages/70-kde.sh runs them there,
# trusting this program and brellix-find as installed programs), never in the
# plain X test run: the label keeps them apart.
if(TARGET brellix_desktop_testsession)
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  add_executable(kde_screenshot ${CMAKE_CURRENT_LIST_DIR}/kde_screenshot.cpp)
  target_link_libraries(kde_screenshot PRIVATE Qt6::DBus)

  brellix_add_test(NAME kde_services_test LABEL kde
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/kde_services_test.cpp
                   LIBS brellix_native brellix_engine brellix_desktop_testsession)
  target_compile_definitions(
    kde_services_test PRIVATE BRELLIX_FIND_PATH="$<TARGET_FILE:brellix-find>"
                              BRELLIX_KDE_SCREENSHOT_PATH="$<TARGET_FILE:kde_screenshot>")
  add_dependencies(kde_services_test brellix-find kde_screenshot)

  # Installed with an entry that leaves KWin's screen cast out (the stage
  # writes it), to see the screenshots take over.
  brellix_add_test(NAME kde_cast_refused_test LABEL kde
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/kde_cast_refused_test.cpp
                   LIBS brellix_native brellix_engine brellix_desktop_testsession)
  target_compile_definitions(kde_cast_refused_test
                             PRIVATE BRELLIX_KDE_SCREENSHOT_PATH="$<TARGET_FILE:kde_screenshot>")
  add_dependencies(kde_cast_refused_test kde_screenshot)

  # The chooser with a desktop portal beside KWin: trusted, and a copy KWin
  # refuses.
  brellix_add_test(NAME kde_portal_choice_test LABEL kde
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/kde_portal_choice_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/FakePortal.cpp
                   LIBS brellix_native brellix_desktop_testsession PkgConfig::BRELLIX_GIO)

  # KWin's output management, to lay the outputs out as display settings do.
  enable_language(C)
  pkg_get_variable(brellix_kde_test_scanner wayland-scanner wayland_scanner)
  find_file(brellix_kde_management_xml kde-output-management-v2.xml
            PATHS /usr/share/plasma-wayland-protocols REQUIRED NO_DEFAULT_PATH)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/kde)
  set(header ${generated}/kde-output-management-v2-client-protocol.h)
  set(code ${generated}/kde-output-management-v2-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
                     COMMAND ${brellix_kde_test_scanner} client-header ${brellix_kde_management_xml}
                             ${header}
                     COMMAND ${brellix_kde_test_scanner} private-code ${brellix_kde_management_xml}
                             ${code}
                     DEPENDS ${brellix_kde_management_xml}
                     COMMENT "wayland-scanner kde-output-management-v2")
  add_library(brellix_kde_layout STATIC ${CMAKE_CURRENT_LIST_DIR}/KdeOutputLayout.cpp ${header}
                                        ${code})
  target_include_directories(brellix_kde_layout PRIVATE ${generated}
                                                        ${CMAKE_BINARY_DIR}/platform/kde)
  target_link_libraries(brellix_kde_layout PUBLIC brellix_kde PRIVATE PkgConfig::WAYLAND_CLIENT)

  # KWin drawing without OpenGL (no screenshots at all); scripts/stages/70-kde.sh
  # runs it only in such a session.
  brellix_add_test(NAME kwin_noopengl_test LABEL kde
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/kwin_noopengl_test.cpp
                   LIBS brellix_native brellix_kde brellix_desktop_testsession)

  brellix_add_test(NAME kde_scale_test LABEL kde
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/kde_scale_test.cpp
                   LIBS brellix_native brellix_engine brellix_desktop_testsession
                        brellix_kde_layout)
  target_compile_definitions(kde_scale_test
                             PRIVATE BRELLIX_KDE_SCREENSHOT_PATH="$<TARGET_FILE:kde_screenshot>")
  add_dependencies(kde_scale_test kde_screenshot)
endif()
