# brellix_add_test(NAME <name> LABEL <unit|gui|x11|win32|wayland|gnome> SOURCES ... LIBS ...
#                  [TIMEOUT s] [SESSION script])
#
# One GoogleTest executable per unit or window. The label says what the test
# needs: `unit` nothing, `gui` Qt's offscreen platform, `x11` the X test
# session (scripts/xsession.sh), `win32` wine on the X test session,
# `wayland` a Wayland session that the test brings itself: SESSION names the
# script that runs it inside one (scripts/waylandsession.sh, say). `gnome`
# runs inside the headless GNOME session of scripts/gnomesession.sh, which
# scripts/stages/60-gnome.sh brings up for the whole label.
function(brellix_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT;SESSION" "SOURCES;LIBS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    # Under wine run the win32 tests and the unit tests named as portable
    # (plain C++ without Qt or POSIX calls); the cross build has no Qt.
    if(NOT T_LABEL STREQUAL "win32" AND NOT T_NAME IN_LIST BRELLIX_WINE_UNIT_TESTS)
      # The others stay unbuilt and never run, yet exist, so that the settings
      # their fragments make on them still apply.
      add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
      add_test(NAME ${T_NAME} COMMAND ${T_NAME})
      set_tests_properties(${T_NAME} PROPERTIES DISABLED TRUE)
      return()
    endif()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(T_SESSION)
    add_test(NAME ${T_NAME} COMMAND ${T_SESSION} $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_LABEL STREQUAL "gui")
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
