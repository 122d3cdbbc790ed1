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
endif()
