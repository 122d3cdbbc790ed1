# The whole program under stress, each test on a private X session of its
# own (Xvfb, openbox, trayer): runs that must stop at once on a 4K screen,
# bad search scopes, the X server going away, and a leak check of a few runs.
if(TARGET brellix)
  find_package(X11 REQUIRED)
  set(reliability_sources
      ${CMAKE_CURRENT_LIST_DIR}/reliability_session.cpp
      ${CMAKE_CURRENT_LIST_DIR}/x11_test_server.cpp ${CMAKE_CURRENT_LIST_DIR}/app_desktop.cpp)
  set(reliability_tests reliability_stop_x11 reliability_input_x11)
  brellix_add_test(NAME reliability_stop_x11 LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/reliability_stop_test.cpp
                           ${reliability_sources}
                   LIBS Qt6::Core X11::X11 X11::Xtst)
  brellix_add_test(NAME reliability_input_x11 LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/reliability_scope_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/reliability_xgone_test.cpp
                           ${reliability_sources}
                   LIBS Qt6::Core X11::X11 X11::Xtst)

  # The leak check only means something in a build with LeakSanitizer (the
  # AddressSanitizer build); scripts/stages/30-program-leaks.sh runs it.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    brellix_add_test(NAME reliability_leak LABEL leak
                     SOURCES ${CMAKE_CURRENT_LIST_DIR}/reliability_leak_test.cpp
                             ${reliability_sources}
                     LIBS Qt6::Core X11::X11 X11::Xtst)
    list(APPEND reliability_tests reliability_leak)
    target_compile_definitions(
      reliability_leak
      PRIVATE BRELLIX_LEAK_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/scripts/sanitizers/program-lsan.supp")
    # The driver's own allocations at its end are not the program's.
    set_tests_properties(reliability_leak PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()

  foreach(test ${reliability_tests})
    target_compile_definitions(
      ${test} PRIVATE BRELLIX_APP_PATH="$<TARGET_FILE:brellix>"
                      BRELLIX_TARGET_PATH="$<TARGET_FILE:app_target>")
    add_dependencies(${test} brellix app_target)
  endforeach()
endif()
